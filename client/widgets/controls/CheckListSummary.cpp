/*
 * Builds the closed-list text of a CCheckComboBox in one pass over its rows. The row with data -1
 * decides select-all, and every other checked row appends its label. UpdateCheckListSummary
 * fetches the prefix text and hands the result to the list.
 */
#include "CheckListSummary.h"

#include "CCheckComboBox.h"
#include "CLangManager.h"

QString CheckListSummary(const CCheckComboBox& list, const QString& strPrefix, const CheckListLabel& label) {
    bool all = false;
    QString items;
    for (int i = 0; i < list.count(); ++i) {
        if (list.itemData(i).toInt() == -1) {
            // Select-all wins over any checked items. With several -1 rows, the last one decides.
            all = list.IsChecked(i) != FALSE;
            continue;
        }
        if (list.IsChecked(i)) items += label(list, i);
    }
    if (all) return LangText(880);
    if (items.isEmpty()) return LangText(881);
    return strPrefix.isEmpty() ? items : strPrefix + QLatin1Char(':') + items;
}

QString NumberLabel(const CCheckComboBox& list, int nRow) {
    // Example: data 4 gives "05,".
    return QString::asprintf("%02d,", list.itemData(nRow).toInt() + 1);
}

QString TextLabel(const CCheckComboBox& list, int nRow) { return list.itemText(nRow) + QLatin1Char(','); }

void UpdateCheckListSummary(CCheckComboBox* pList, UINT nPrefixId, const CheckListLabel& label) {
    QString prefix = nPrefixId != 0 ? LangText(nPrefixId) : QString();
    pList->SetSummaryText(CheckListSummary(*pList, prefix, label));
}
