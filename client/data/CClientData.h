#pragma once
// The client's one application-data object: the device table, the pane
// tables of the three view modes, the local-playback records, the current
// view mode and selected panes, the program's paths and settings
// (ORVClient.ini), the device-table file (ORVClient.dat), a registry of the
// main window's panels by slot, and the services the windows share: device
// login and logout, look-ups, the administrator test, schedule checks,
// firmware-version comparison with the local upgrade package, date limits.
//
// Made by the first GetInstance (paths, settings, language, device table)
// and destroyed by ReleaseInstance, which saves both files first; the
// restart after a language change does both. It holds no lock: the GUI
// thread is its only user (device events reach it through the event
// bridge), which GetInstance asserts.
//
// Files (all in the configuration folder $XDG_CONFIG_HOME/ORVClient, made
// 0700): ORVClient.ini (settings, other sections kept), ORVClient.dat (the
// 16 device records, passwords and runtime state zeroed, mode 0600),
// upgrade.img (the automatic-upgrade package, read only). Both written
// files are replaced through a temporary file.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <ctime>

#include "ClientSystemTime.h"
#include "DeviceRecord.h"
#include "LocalPlayRecord.h"
#include "ORV_Net_SDK.h"
#include "ORV_Search_SDK.h"
#include "PaneRecord.h"
#include "WinTypes.h"

struct LoginFetch;

class CClientData {
public:
    static CClientData* GetInstance();
    static void ReleaseInstance();
    // Whether the object exists now (nothing is made).
    static bool HasInstance();
    virtual ~CClientData();
    CClientData(const CClientData&) = delete;
    CClientData& operator=(const CClientData&) = delete;

    // ---- view state: written by the main panel and the viewing windows
    int nViewMode = 0;             // 0 live view, 1 remote playback, 2 local playback
    int iSelPane[3] = {0, 0, 0};   // selected pane of each view mode
    PaneRecord stPane[3][kPaneCount];
    DeviceRecord stDevice[kDeviceCount];
    LocalPlayRecord stLocalPlay[kPaneCount];

    // ---- settings of section ORVConfig (folders end in "/")
    QString RecordFilesDir;
    QString BMPCaptureFilesDir;
    QString PlaybackPicFilesDir;
    QString DownloadFilesDir;
    BYTE VideoBuf = 0;
    int VideoBufNum = 0;
    BYTE KeepScale = 1;
    BYTE VideoSwitch = 0;
    BYTE DropBFrame = 0;
    DWORD MonitorScreenNum = 7;   // layout index 0..7
    DWORD PlayBackScreenNum = 7;
    int LanguageType = 1;         // 0 Chinese, 1 English
    // Section ORVNotices, key NoMixerTold: the missing sound mixer was told
    // in a box; it is told again only after a start that found one. The
    // section is written once the flag has been set.
    bool bNoMixerTold = false;

    // ---- window registry: slots 1..11 (1 main panel, 2 device panel, 3 live
    // bar, 4 event list, 5 record search, 6 playback bar, 7 time line, 8 local
    // playback bar, 9 status bar, 10 download dialog, 11 local record search)
    QWidget* GetWindow(int iSlot) const;
    void SetWindow(int iSlot, QWidget* pWnd);

    // ---- devices (index: slot 0..15)
    // Logs the stored device in and fetches its capacity, name, MAC and
    // channel names 0..15, on a device task (CLoginTask); the typed
    // password is wiped once the login succeeded. done(loggedIn) then runs
    // on the GUI thread while pContext lives and this object is the one
    // that started it (a restart makes another): FALSE for a device that
    // went meanwhile, a failed login (error box when bShowError; a missing
    // device key is named with its file). FALSE at once, nothing sent, for
    // a bad index or a device already logged in. pHold takes no input
    // meanwhile. A login nobody takes any more ends the session it opened.
    void StartLogin(int iDevIndex, BOOL bShowError, QObject* pContext, QWidget* pHold,
                    std::function<void(BOOL)> done);
    // The logout request on a device task (error box on failure when
    // bShowError), then EndLogin and done() on the GUI thread, as for
    // StartLogin. A device that is not logged in: done() at once.
    void StartLogout(int iDevIndex, BOOL bShowError, QObject* pContext, QWidget* pHold, std::function<void()> done);
    // The local end of a login, no request (the library ended the session):
    // the device's live and playback panes emptied, its runtime state
    // reset, UM_REFRESH_VIEW to the main panel.
    void EndLogin(int iDevIndex);
    // Applies what a login read, in the order of CLoginTask::Fetch; the
    // error box of a failed one when bShowError. FALSE for a failed one.
    BOOL ApplyLogin(int iDevIndex, const LoginFetch& fetch, BOOL bShowError);
    // -1 / null when none; handle 0 never matches.
    int FindDeviceByLogin(uint32_t hLogin) const;
    int FindPlayBackPane(uint32_t hPlay) const;
    PlayBackEntry* FindPlayBackEntry(int iDevIndex, uint32_t hPlay);
    // The rights the library took at login: TRUE for an administrator.
    BOOL IsAdminUser(int iDevIndex) const;
    // FALSE when another logged-in device has exactly the same name.
    BOOL IsNameUnique(int iDevIndex) const;

    // ---- paths and files
    BOOL InitPaths();
    BOOL LoadConfig();
    BOOL SaveConfig();
    // A table that is not read whole (of another size, or with records
    // that are not devices: texts that are no texts, an address or port no
    // login reaches) keeps the records that are devices; its bytes are
    // first copied beside it as ORVClient.dat.damaged-<time> (0600), or,
    // when no copy can be made, it is not written over in this run.
    BOOL LoadDeviceFile();
    BOOL SaveDeviceFile();
    // What the load found wrong with the device table, for the main window
    // to show once it is up; empty when nothing. Taking it clears it.
    QString TakeLoadNotice();
    // A save that fails shows one box per run (file and reason), unless
    // boxes are off: a tear-down that no one watches (a signal, the display
    // gone) only logs.
    static void SetSaveBoxes(bool bShow);
    // Boxes on, none shown yet: a new run (tests).
    static void ResetSaveBoxes();
    // Creates the folder and every missing parent; TRUE when it exists
    // afterwards.
    static BOOL CreateFolderPath(const QString& strPath);
    // $XDG_CONFIG_HOME/ORVClient/ (else ~/.config/ORVClient/), computed
    // without an instance; ends in "/".
    static QString ConfigFolder();
    QString GetAppDir() const { return m_strAppDir; }
    QString GetConfigDir() const { return m_strConfigDir; }
    QString GetIniPath() const { return m_strIniPath; }
    QString GetDeviceFilePath() const { return m_strDatPath; }
    QString GetUpgradeFilePath() const { return m_strUpgradePath; }
    BOOL GetStorageDirs(QString& strRecord, QString& strBmpCapture, QString& strPlaybackPic,
                        QString& strDownload) const;
    QString GetDownloadDir() const { return DownloadFilesDir; }
    // Stores the four folders (a missing "/" appended), creates them and
    // saves the settings. TRUE.
    BOOL SetStorageDirs(const QString& strRecord, const QString& strBmpCapture, const QString& strPlaybackPic,
                        const QString& strDownload);

    // ---- dates: local time, limited to what a 32-bit time holds
    // (1970-01-01 00:00:00 UTC .. 2038-01-19 03:14:07 UTC)
    static void NextDay(const QVMX_Time_t* pIn, QVMX_Time_t* pOut);
    static void SetDevTimeMin(QVMX_Time_t* p);
    static void SetDevTimeMax(QVMX_Time_t* p);
    // mktime of the fields (daylight saving as the zone has it); 0 for null,
    // -1 outside the limits.
    static time_t DevTimeToTime(const QVMX_Time_t* p);
    static void ClampDevTime(QVMX_Time_t* p);
    static void SetSystemTimeMin(SYSTEMTIME* p);
    static void SetSystemTimeMax(SYSTEMTIME* p);
    static time_t SystemTimeToTime(const SYSTEMTIME* p);
    static void ClampSystemTime(SYSTEMTIME* p);

    // ---- schedules: a day is 8 periods of 8 bytes (enabled, start hour,
    // start minute, end hour, end minute, 3 unused); a week 7 days
    static BOOL CheckDaySchedule(const BYTE* pDay);
    static BOOL CheckWeekSchedule(const BYTE* pWeek);

    // ---- firmware versions against upgrade.img: 0 equal, 1 the device is
    // older, 2 the device is newer, 3 unreadable version text, 4 no usable
    // package
    int CompareVersion(int iDevIndex);
    int CompareRecordVersion(const QS_DevStatus_t* pRecord);
    int CompareUpgradeVersion(uint32_t dwVersion);

    // The display defaults of the player for every new display (handle 0):
    // KeepScale and VideoBufNum; its other fields go back as read.
    void ApplyDisplayDefaults() const;

    // Linux re-checks stale neighbour entries itself (and a flush needs
    // privileges): logs and returns.
    void FlushArpCache();

private:
    CClientData();
    // Whether the object of that number (m_nGeneration, never given to
    // another one) still exists: a login that waited can tell.
    static bool IsCurrent(uint64_t nGeneration);
    void RegisterLanguageFiles();
    void KeepDamagedTable(const QByteArray& bytes, int nDevices, int nSkipped, const QString& strReadError);

    std::array<QPointer<QWidget>, 12> pWindow;
    uint32_t dwUpgradeVersion = 0;  // from upgrade.img, read once

    QString m_strAppDir;      // ends in "/"
    QString m_strConfigDir;   // ends in "/"
    QString m_strIniPath;
    QString m_strDatPath;
    QString m_strUpgradePath;
    uint64_t m_nGeneration = 0;
    QString m_strLoadNotice;
    bool m_bKeepDamagedTable = false;  // read in part and not copied: never written over
};
