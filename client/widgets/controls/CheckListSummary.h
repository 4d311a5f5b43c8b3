#pragma once
// The text a check list (CCheckComboBox) shows closed: text 880 ("全选")
// when its select-all item (data -1) is checked; else text 881 ("未选") when
// no other item is checked or the list is empty; else the prefix and a
// colon (left out for an empty prefix) followed by the label of every
// checked item in list order. Labels carry their own separators: "%02d,"
// of the number, an item text and ",", a weekday name.
#include <QString>
#include <functional>

#include "WinTypes.h"

class CCheckComboBox;

using CheckListLabel = std::function<QString(const CCheckComboBox& list, int nRow)>;

QString CheckListSummary(const CCheckComboBox& list, const QString& strPrefix, const CheckListLabel& label);

// Item labels: "%02d," of the item's data + 1, and the item's text with a
// comma.
QString NumberLabel(const CCheckComboBox& list, int nRow);
QString TextLabel(const CCheckComboBox& list, int nRow);

// Computes the summary with the text of nPrefixId as prefix (0: none) and
// the item labels (numbers unless told otherwise) and hands it to the list.
void UpdateCheckListSummary(CCheckComboBox* pList, UINT nPrefixId, const CheckListLabel& label = NumberLabel);
