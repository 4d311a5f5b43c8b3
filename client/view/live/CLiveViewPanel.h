#pragma once
// The control bar of live view (view mode 0): the live grid with its
// sixteen panes, the layout strip and the volume popup, and twelve skinned
// buttons: full screen, layout, local recording and snapshot of the
// selected pane, alarm clear, manual alarm and arming of its device, open
// or close all panes, record all or stop all recordings (and three hidden
// ones: close all, volume, stop all recordings).
//
// It opens device channels in panes (the device panel's drops and double
// clicks), closes and re-opens every live pane when the main panel leaves
// and re-enters live view, records live streams to local files and takes
// snapshots (names: StorageFileName.h), and switches to full screen
// (CViewBarPanel). The state its buttons show is CClientData's: the live
// PaneRecord table, each device's LiveEntry per pane, the device's
// manual-alarm and armed bytes, the selected live pane and the view mode.
//
// Life: made by the main panel (Create runs the initialisation), shown
// while live view is on, destroyed by the main panel before the network
// library is cleaned up: its destruction first ends every live stream, then
// destroys the popups and the grid. GUI thread only.
#include <QStringList>
#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "CViewBarPanel.h"
#include "LiveStreamOps.h"

struct NetOutcome;
class CSkinButton;
class CVolumePopupPanel;

class CLiveViewPanel : public CViewBarPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 207;

    enum : int {
        IDC_FULLSCREEN = 226,
        IDC_LAYOUT = 227,
        IDC_RECORD = 228,
        IDC_SNAPSHOT = 229,
        IDC_ALARM_CLEAR = 230,
        IDC_MANUAL_ALARM = 231,
        IDC_ARM = 232,
        IDC_OPEN_ALL = 233,
        IDC_CLOSE_ALL = 234,
        IDC_RECORD_ALL = 235,
        IDC_VOLUME = 236,
        IDC_STOP_ALL_RECORD = 237,
    };

    // Where a placed button lies in the bar's client rectangle.
    struct ButtonPlace {
        int nID;
        QRect rc;
    };
    static std::array<ButtonPlace, 9> ButtonPlaces(const QRect& client);
    // One row of buttons, or two on a narrow bar: the alarm buttons go up.
    static int ButtonRows(const QRect& client);

    explicit CLiveViewPanel(QWidget* pParent);
    ~CLiveViewPanel() override;

    BOOL OnInitDialog() override;
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Called by the main panel, the device panel and the event dispatcher.
    // TRUE when any live stream of any device records locally.
    virtual BYTE IsAnyRecording();
    // Remembers every playing live pane and closes it (its recording ends).
    virtual void SuspendPanes();
    // Re-opens the remembered panes on their streams (not recording).
    virtual void ResumePanes();
    virtual void UpdateButtons();
    // In live view: OpenChannel into the selected live pane.
    virtual BYTE OpenInSelectedPane(int nDev, int nChannel);
    // FALSE, nothing changed, unless pPane is a visible pane of the visible
    // grid, nDev below 16 and nChannel below 32; TRUE otherwise (also when
    // the start failed, which shows an error box).
    virtual BYTE OpenChannel(QWidget* pPane, int nDev, int nChannel);
    virtual BYTE IsLivePane(QWidget* pWnd);

    // TRUE when the pane's recording state changed; *pFailed (when given)
    // tells whether it tried and failed. A failed start shows its error
    // box. A stop always ends the pane's recording state; one that fails
    // left a file that is not whole, which is said (TellRecordingEnd).
    BYTE SetPaneRecording(int nPane, BYTE bStart, bool* pFailed = nullptr);
    // Called by the event dispatcher: the library ended the local recording
    // of strPath (or of a numbered file it went on in) because the file
    // could not be written (iSysError: errno). The pane that records it
    // turns its recording off at once; the file and the system's reason are
    // said shortly after in one box with the other recording failures of
    // that moment, unless that disk failed moments ago (said already). An
    // event about a file no pane records is logged only. A file the failure
    // left empty is removed. nDev and hPlay are logged.
    virtual void OnSaveFailed(int nDev, uint32_t hPlay, int iSysError, const QString& strPath);
    // A recording that did not end whole (its stop failed) is said once,
    // which file and why as far as the library tells, in the box of the
    // recording failures; a whole one says nothing. On the way out (boxes
    // go to the log) and while the bar ends, only logged. Panes tell it
    // through UM_LIVE_RECORDING_END (TellLiveRecordingEnd).
    void TellRecordingEnd(const RecordingEnd& end);
    void ToggleRecord();
    void TakeSnapshot();
    void OnOpenAll();
    void CloseAll();
    void OnRecordAll();
    void StopAllRecord();
    void OnAlarmClear();
    void OnManualAlarm();
    void OnArm();

    CVolumePopupPanel* GetVolumePopup() const { return m_pVolumePopup.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void HidePopups() override;

private:
    // A pane that played when live view was left.
    struct Suspended {
        QPointer<QWidget> pPane;
        int nDev = 0;
        int nChannel = 0;
        int bMainStream = 0;
        uint8_t byTransMode = 0;
    };

    CSkinButton* Button(int nID) const;
    void MakeButtons();
    void ConnectCommands();
    void SetupButtons();
    void DoLayout();
    void ApplyLook(int nID, BYTE& cached, BYTE state, const QString& strPrefix = QString());
    void SetButtonLook(int nID, BYTE state, const QString& strPrefix = QString());
    // Index of pPane among the visible panes of the visible grid; -1 else.
    int VisiblePaneIndex(const QWidget* pPane) const;
    // The live entry of the pane's device for the pane; null when the
    // record names no device.
    LiveEntry* PaneEntry(int nPane) const;
    // Ends what the pane shows (recording, stream), resets entry and record.
    void ClosePane(int nPane);
    // Every playing pane closed; TRUE when any was.
    bool CloseAllPanes();
    // Starts the device channel's stream in live pane nPane (its window
    // pPane): the device's entry for the pane and the pane's record name it,
    // its alarm areas shown. A failed start resets the record and repaints
    // the pane; false then, the reason in the library's last error.
    bool StartPane(int nPane, QWidget* pPane, int nDev, int nChannel, uint8_t byStream, uint8_t byTransMode);
    void SelectedDeviceCommand(int nID);
    void OnDeviceCommandDone(int nID, int d, uint32_t hLogin, bool bOn, const NetOutcome& outcome);
    int SelectedDevice() const;
    void ShowError();
    QString CaptureStemOf(const QString& strPrefix, int nDev, int nChannel) const;
    // A finished recording's file the disk took nothing of is removed:
    // left, it would list as a faulty recording of no size.
    static void RemoveIfEmpty(const QString& strFile);
    // The live entry whose running recording writes strFile; null for none.
    LiveEntry* RecordingOf(const QString& strFile) const;
    // Whether the disk of strFile had a write failure of a recording within
    // kDiskQuietMs and no box is due that the new failure could join; the
    // failure is noted either way.
    bool DiskFailedLately(const QString& strFile);
    void AddSaveFailure(const QString& strText);
    void ScheduleSaveFailures();
    void ShowSaveFailures();

    // Owned by Qt parentage; by control id.
    std::array<CSkinButton*, 12> m_btn{};
    // Destroyed before the bar's strip and grid.
    std::unique_ptr<CVolumePopupPanel> m_pVolumePopup;
    BYTE m_bInitDone = 0;
    // The looks the state buttons show.
    BYTE m_bManualAlarmLook = 0;
    BYTE m_bRecordingLook = 0;
    BYTE m_bArmLook = 0;
    BYTE m_bOpenAllLook = 1;
    BYTE m_bRecordAllLook = 1;
    std::array<Suspended, 16> m_Suspended{};
    // Recordings that ended on a write error or not whole, still to be said
    // (a line each); their box is due, or open.
    QStringList m_saveFailures;
    bool m_bSaveFailuresDue = false;
    bool m_bSaveFailuresShown = false;
    // The bar's destruction ends its panes: what they say goes to the log.
    bool m_bEnding = false;
    // The tick of the last write failure of a recording, by the disk
    // (st_dev) it happened on.
    std::map<uint64_t, uint64_t> m_diskFailedTick;
};
