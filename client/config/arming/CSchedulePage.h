#pragma once
// Schedules (template 547), per channel: when the device records the
// channel (recording schedule, each period with the main-stream profile it
// records with and whether it records audio) and when it takes snapshots
// of it (snapshot schedule), two week editors of six rows each. Set checks
// every schedule that is on, then writes both blocks to the channel and to
// every channel checked in the copy-to list, the recording block first.
// A load reads both blocks, the second after a failure of the first; Set
// needs both loaded.
#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CCheckComboBox;
class CWeekScheduleEditor;
class QComboBox;
class QPushButton;

class CSchedulePage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CSchedulePage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 547;

    void OnChannelChanged();
    Action OnSet();

    CWeekScheduleEditor* RecordEditor() const { return m_pRecord; }
    CWeekScheduleEditor* SnapshotEditor() const { return m_pSnapshot; }

protected:
    void InitPage() override;
    Flow<> Load() override;
    Flow<bool> WriteTo(int nChannel);

private:
    void UpdateSummary();

    int m_nChannel = 0;
    CBlockImage m_record{462};
    CBlockImage m_snapshot{453};
    CWeekScheduleEditor* m_pRecord = nullptr;
    CWeekScheduleEditor* m_pSnapshot = nullptr;

    QComboBox* m_pChannel = nullptr;      // 471
    CCheckComboBox* m_pCopyTo = nullptr;  // 373
    QPushButton* m_pSet = nullptr;        // 574
};
