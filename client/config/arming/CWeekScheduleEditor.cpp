/*
 * Edits one week of periods held in a block image, showing one day at a time. ShowDay copies a
 * day's bytes into the rows and StoreDay copies them back. m_nShownDay records which day the rows
 * hold, or -1 for none. Choosing a day, copying a day, group changes and StoreForSet all store the
 * shown day before they touch the block. The group box drives the on flag byte and the enabling of
 * every other control, while CopyDay duplicates the shown day's bytes onto each checked day.
 */
#include "CWeekScheduleEditor.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <array>
#include <cstring>

#include "CBlockBinding.h"
#include "CBlockImage.h"
#include "CClientData.h"
#include "CLangManager.h"
#include "CSpinButton.h"
#include "CTextTable.h"
#include "controls/CAutoWidthComboBox.h"
#include "controls/CCheckComboBox.h"
#include "controls/CNumEdit.h"
#include "controls/CheckListSummary.h"
#include "controls/DialogControls.h"

namespace {
// The weekday lists: Monday to Saturday, then Sunday (item data = day).
constexpr int kDays[] = {1, 2, 3, 4, 5, 6, 0};
// Load always opens on Monday in both lists.
constexpr int kMonday = 1;
// A period: enable, start hour and minute, end hour and minute, reserved,
// stream profile, audio.
constexpr size_t kEnable = 0, kTimes = 1, kStream = 6, kAudio = 7;
// Upper bounds of start hour, start minute, end hour and end minute. Hours allow 24.
constexpr int kTimeMax[4] = {24, 59, 24, 59};
// Stream profiles and audio of a recording period (text id, value).
constexpr std::array<std::pair<UINT, int>, 3> kStreamItems = {{{835, 0}, {836, 1}, {837, 2}}};
constexpr std::array<std::pair<UINT, int>, 2> kAudioItems = {{{838, 0}, {839, 1}}};

void Enable(QWidget* widget, bool on) {
    if (widget != nullptr) widget->setEnabled(on);
}

// findData returns -1 when no item holds the value, and that index clears the selection.
int IndexOfData(const QComboBox* combo, int value) { return combo->findData(value); }
}  // namespace

// Builds one row's controls on the page. Stream and audio lists are made only for non-zero ids,
// and the rest of the editor tests them against nullptr.
CWeekScheduleEditor::Row CWeekScheduleEditor::MakeRow(QWidget* pPage, const RowIds& ids, const QString& strText,
                                                     int x, int y) {
    auto place = [](QWidget* widget, int id, int left, int top, int width) {
        PlaceCtrl(widget, id, left, top, width, 14);
    };
    Row row;
    auto* box = new QCheckBox(strText, pPage);
    place(box, ids.nEnable, x, y, 42);
    row.pEnable = box;
    // Start hour : minute - end hour : minute, each with its arrows.
    constexpr int kEditX[4] = {44, 75, 110, 141};
    constexpr const char* kSeparators[3] = {":", "-", ":"};
    for (int i = 0; i < 4; ++i) {
        row.pTimes[i] = new CNumEdit(pPage);
        place(row.pTimes[i], ids.edits[i], x + kEditX[i], y, 18);
        row.pSpins[i] = new CSpinButton(row.pTimes[i], pPage);
        place(row.pSpins[i], ids.spins[i], x + kEditX[i] + 18, y, 8);
        // The end minute has no separator after it.
        if (i == 3) continue;
        auto* separator = new QLabel(QString::fromLatin1(kSeparators[i]), pPage);
        separator->setAlignment(Qt::AlignCenter);
        place(separator, 0, x + kEditX[i] + 26, y, kEditX[i + 1] - kEditX[i] - 26);
    }
    if (ids.nStream != 0) {
        row.pStream = new CAutoWidthComboBox(pPage);
        place(row.pStream, ids.nStream, x + 172, y, 78);
    }
    if (ids.nAudio != 0) {
        row.pAudio = new CAutoWidthComboBox(pPage);
        place(row.pAudio, ids.nAudio, x + 254, y, 72);
    }
    return row;
}

CWeekScheduleEditor::CWeekScheduleEditor(CBlockImage& block, size_t nFlag, size_t nWeek, Controls controls,
                                         QObject* pParent)
    : QObject(pParent), m_block(block), m_nFlag(nFlag), m_nWeek(nWeek), m_ctrls(std::move(controls)) {
    // UpdateGroup runs before GroupClicked, so listeners see the flag already stored and the rows
    // already enabled.
    connect(m_ctrls.pGroup, &QAbstractButton::clicked, this, [this] {
        UpdateGroup();
        emit GroupClicked(m_ctrls.pGroup->isChecked());
    });
    connect(m_ctrls.pWeekday, &QComboBox::activated, this, [this] { OnWeekdayChosen(); });
    connect(m_ctrls.pCopyDays, &CCheckComboBox::CheckChanged, this, [this] { UpdateSummary(); });
    connect(m_ctrls.pCopy, &QPushButton::clicked, this, [this] { CopyDay(); });
    for (const Row& row : m_ctrls.rows)
        connect(row.pEnable, &QAbstractButton::clicked, this, [this, &row] { UpdateRow(row); });
}

// Both weekday lists hold Monday to Saturday with item data 1 to 6, then Sunday with 0. The copy
// list gets one extra item with data -1 and text 880, which CopyDay skips as out of range.
void CWeekScheduleEditor::Init() {
    QString text;
    for (int day : kDays) {
        CTextTable::GetInstance()->WeekdayText(text, static_cast<BYTE>(day));
        m_ctrls.pWeekday->addItem(text, day);
        m_ctrls.pCopyDays->addItem(text, day);
    }
    m_ctrls.pCopyDays->addItem(LangText(880), -1);
    m_ctrls.pWeekday->setCurrentIndex(0);
    m_ctrls.pCopyDays->setCurrentIndex(0);
    for (const Row& row : m_ctrls.rows) {
        for (int i = 0; i < 4; ++i) {
            row.pTimes[i]->SetRange(0, kTimeMax[i]);
            if (row.pSpins[i] != nullptr) row.pSpins[i]->SetRange(0, kTimeMax[i]);
        }
        if (row.pStream != nullptr)
            for (auto [id, value] : kStreamItems) row.pStream->addItem(LangText(id), value);
        if (row.pAudio != nullptr)
            for (auto [id, value] : kAudioItems) row.pAudio->addItem(LangText(id), value);
        for (QComboBox* list : {row.pStream, row.pAudio})
            if (list != nullptr) list->setCurrentIndex(0);
    }
    UpdateGroup();
    UpdateSummary();
}

void CWeekScheduleEditor::Load() {
    {
        const QSignalBlocker block(m_ctrls.pGroup);
        m_ctrls.pGroup->setChecked(m_block.U8(m_nFlag) != 0);
    }
    m_ctrls.pWeekday->setCurrentIndex(IndexOfData(m_ctrls.pWeekday, kMonday));
    {
        const QSignalBlocker block(m_ctrls.pCopyDays);
        m_ctrls.pCopyDays->setCurrentIndex(IndexOfData(m_ctrls.pCopyDays, kMonday));
    }
    // The rows still show a day of the block loaded before: never stored.
    m_nShownDay = -1;
    // UpdateGroup's StoreDay writes the just-shown Monday back unchanged and then sets the flag
    // byte from the loaded box.
    ShowDay(kMonday);
    UpdateGroup();
}

size_t CWeekScheduleEditor::PeriodOffset(int nDay, size_t nPeriod) const {
    // Day 0, Sunday, lies first in the week, so for example Monday's period 2 sits at m_nWeek +
    // kDayBytes + 2 * kPeriodBytes.
    return m_nWeek + kDayBytes * static_cast<size_t>(nDay) + kPeriodBytes * nPeriod;
}

void CWeekScheduleEditor::ShowDay(int nDay) {
    // An out-of-range day leaves the rows and m_nShownDay as they were.
    if (nDay < 0 || nDay > 6) return;
    for (size_t p = 0; p < m_ctrls.rows.size(); ++p) {
        const Row& row = m_ctrls.rows[p];
        const size_t at = PeriodOffset(nDay, p);
        {
            const QSignalBlocker block(row.pEnable);
            row.pEnable->setChecked(m_block.U8(at + kEnable) != 0);
        }
        for (size_t i = 0; i < 4; ++i) {
            const QSignalBlocker block(row.pTimes[i]);
            // Each time value is shown as the raw byte, unclamped.
            row.pTimes[i]->setText(QString::number(m_block.U8(at + kTimes + i)));
        }
        if (row.pStream != nullptr) CBlockBinding::SelectValue(row.pStream, m_block.U8(at + kStream));
        if (row.pAudio != nullptr) CBlockBinding::SelectValue(row.pAudio, m_block.U8(at + kAudio));
    }
    m_nShownDay = nDay;
}

void CWeekScheduleEditor::StoreDay() {
    // When no day is shown there is nothing to store, as after Load clears m_nShownDay.
    if (m_nShownDay < 0) return;
    for (size_t p = 0; p < m_ctrls.rows.size(); ++p) {
        const Row& row = m_ctrls.rows[p];
        const size_t at = PeriodOffset(m_nShownDay, p);
        m_block.PutU8(at + kEnable, row.pEnable->isChecked() ? 1 : 0);
        for (size_t i = 0; i < 4; ++i)
            m_block.PutU8(at + kTimes + i, static_cast<uint8_t>(CNumEdit::ReadNumber(row.pTimes[i]->text())));
        const std::pair<QComboBox*, size_t> lists[] = {{row.pStream, kStream}, {row.pAudio, kAudio}};
        for (auto [list, offset] : lists) {
            int64_t value = 0;
            if (list == nullptr) continue;
            // A list with no selected value stops the store at that point. Later fields of this
            // row, and all later rows, keep their old bytes.
            if (!CBlockBinding::SelectedValue(list, &value)) return;
            m_block.PutU8(at + offset, static_cast<uint8_t>(value));
        }
    }
}

void CWeekScheduleEditor::OnWeekdayChosen() {
    StoreDay();
    int64_t day = 0;
    if (!CBlockBinding::SelectedValue(m_ctrls.pWeekday, &day)) return;
    ShowDay(static_cast<int>(day));
    UpdateGroup();
}

void CWeekScheduleEditor::UpdateRow(const Row& row) {
    // A row's fields are enabled only if its check box is enabled (set by the group) and checked.
    const bool on = row.pEnable->isEnabledTo(row.pEnable->parentWidget()) && row.pEnable->isChecked();
    for (int i = 0; i < 4; ++i) {
        Enable(row.pTimes[i], on);
        Enable(row.pSpins[i], on);
    }
    Enable(row.pStream, on);
    Enable(row.pAudio, on);
}

void CWeekScheduleEditor::UpdateGroup() {
    // The rows are stored first, so edits to the shown day survive the group being turned off.
    StoreDay();
    const bool on = m_ctrls.pGroup->isChecked();
    m_block.PutU8(m_nFlag, on ? 1 : 0);
    Enable(m_ctrls.pWeekday, on);
    for (const Row& row : m_ctrls.rows) {
        Enable(row.pEnable, on);
        UpdateRow(row);
    }
    Enable(m_ctrls.pCopyLabel, on);
    Enable(m_ctrls.pCopyDays, on);
    Enable(m_ctrls.pCopy, on);
    if (m_ctrls.bSummaryOnGroup) UpdateSummary();
}

void CWeekScheduleEditor::UpdateSummary() {
    UpdateCheckListSummary(m_ctrls.pCopyDays, 886, [](const CCheckComboBox& days, int row) {
        QString text;
        return CTextTable::GetInstance()->WeekdayShortText(text, static_cast<BYTE>(days.itemData(row).toInt())) +
               QLatin1Char(',');
    });
    const CCheckComboBox& days = *m_ctrls.pCopyDays;
    bool any = false;
    // Copy is enabled only when at least one item of the copy list is checked.
    for (int i = 0; i < days.count(); ++i) any = any || days.IsChecked(i) != FALSE;
    // Last, so that it holds whatever the group state made of the button.
    m_ctrls.pCopy->setEnabled(any);
}

void CWeekScheduleEditor::CopyDay() {
    // Storing first makes the copy include edits not yet stored.
    StoreDay();
    if (m_nShownDay < 0) return;
    // A separate buffer is used because the shown day may itself be checked, and copying it onto
    // itself directly would overlap.
    uint8_t source[kDayBytes];
    std::memcpy(source, m_block.Data() + PeriodOffset(m_nShownDay, 0), kDayBytes);
    const CCheckComboBox& days = *m_ctrls.pCopyDays;
    for (int i = 0; i < days.count(); ++i) {
        const int day = days.itemData(i).toInt();
        // Skips the -1 item and unchecked days.
        if (day < 0 || day > 6 || !days.IsChecked(i)) continue;
        std::memcpy(m_block.Data() + PeriodOffset(day, 0), source, kDayBytes);
    }
}

bool CWeekScheduleEditor::StoreForSet() {
    StoreDay();
    // With the flag off, the week is not checked and the result is true. Otherwise the whole week
    // from m_nWeek is checked.
    if (m_block.U8(m_nFlag) == 0) return true;
    return CClientData::CheckWeekSchedule(m_block.Data() + m_nWeek) != FALSE;
}
