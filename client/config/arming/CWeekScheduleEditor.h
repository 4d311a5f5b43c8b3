#pragma once
// The weekly timetable of a block (seven days of eight periods, 448 bytes
// at an offset of the block) edited one day at a time: a group check box
// for the block's flag of this schedule, a weekday list, a row per shown
// period (enable box, start and end hour and minute with arrows, and on a
// recording schedule the period's stream profile and audio lists), a list
// of days the shown day is copied to, and the copy button. The schedule,
// motion, GPIO-input and GPIO-output pages each bind one (the schedule
// page two) to their controls.
//
// The block image is the one truth between a load and Set: the rows only
// ever show one day of it. The editor remembers which day its rows show and
// stores them into that day before it shows another (a wheel turn changes
// an unfocused weekday list, so the list's selection is no guide), before a
// copy and before Set. Periods the page shows no row for, and the bytes of
// a period no row control edits, go back as loaded.
//
// Owned by its page; GUI thread only.
#include <QObject>
#include <cstddef>
#include <vector>

class CBlockImage;
class CCheckComboBox;
class CNumEdit;
class CSpinButton;
class QAbstractButton;
class QComboBox;
class QPushButton;
class QWidget;

class CWeekScheduleEditor : public QObject {
    Q_OBJECT

public:
    static constexpr size_t kDayBytes = 64;
    static constexpr size_t kPeriodBytes = 8;
    static constexpr size_t kWeekBytes = 7 * kDayBytes;

    struct Row {
        QAbstractButton* pEnable = nullptr;
        CNumEdit* pTimes[4] = {};  // start hour, start minute, end hour, end minute
        CSpinButton* pSpins[4] = {};
        QComboBox* pStream = nullptr;  // byte 6 of the period, recording schedules only
        QComboBox* pAudio = nullptr;   // byte 7
    };
    struct Controls {
        QAbstractButton* pGroup = nullptr;
        QComboBox* pWeekday = nullptr;
        std::vector<Row> rows;  // periods 0 .. rows - 1
        QWidget* pCopyLabel = nullptr;
        CCheckComboBox* pCopyDays = nullptr;
        QPushButton* pCopy = nullptr;
        // The copy-to-days summary (and with it the copy button) is rebuilt
        // when the group changes; where not, the copy button follows the
        // group until the list is next toggled.
        bool bSummaryOnGroup = true;
    };

    // A row's control ids; lists only on a recording schedule.
    struct RowIds {
        int nEnable;
        int edits[4];
        int spins[4];
        int nStream = 0;
        int nAudio = 0;
    };
    // Makes a row's controls on the page at (x, y) in dialog units: the
    // enable box with its text, the four times with their arrows, then the
    // lists. About 310 units wide with lists, 170 without.
    static Row MakeRow(QWidget* pPage, const RowIds& ids, const QString& strText, int x, int y);

    // nFlag: offset of the block's flag of this schedule; nWeek: offset of
    // the timetable.
    CWeekScheduleEditor(CBlockImage& block, size_t nFlag, size_t nWeek, Controls controls, QObject* pParent);

    // At the page's initialisation: the weekday and copy-to-days lists
    // (Monday first, Sunday last, "全选" ending the copy list), the time
    // edits' ranges (hours 0..24, minutes 0..59), Monday selected, the group
    // state.
    void Init();
    // After the block loaded: the group box from the flag, Monday shown,
    // the group state.
    void Load();
    // The rows into the day they show.
    void StoreDay();
    // The group box clicked (also run by Load and Init): the shown day
    // stored, the flag from the box, the editor's controls enabled with it.
    void UpdateGroup();
    void CopyDay();
    void UpdateSummary();
    // Stores the shown day; false when the schedule is on and its periods
    // end before they start or overlap (then nothing may be sent).
    bool StoreForSet();

    int ShownDay() const { return m_nShownDay; }
    const Controls& Ctrls() const { return m_ctrls; }

signals:
    // After a click on the group box changed the flag.
    void GroupClicked(bool bOn);

private:
    void ShowDay(int nDay);
    void OnWeekdayChosen();
    void UpdateRow(const Row& row);
    size_t PeriodOffset(int nDay, size_t nPeriod) const;

    CBlockImage& m_block;
    const size_t m_nFlag;
    const size_t m_nWeek;
    Controls m_ctrls;
    int m_nShownDay = -1;  // the day the rows show, -1 before the first
};
