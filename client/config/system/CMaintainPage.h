#pragma once
// Maintenance (template 353): what the device is (capacity record), the
// automatic maintenance schedule (its block), firmware upgrade with a
// progress bar (polled every second, every three while the device writes
// its flash), factory reset, shutdown, reboot, and export and import of the
// device's configuration file.
//
// An upgrade refused as the same (14) or an older (15) version is offered
// again with force; one whose progress query fails because the session or
// the handle is gone ends as failed. Closing the dialog during an upgrade
// asks first and stops it (CanClose, Shutdown).
#include <QByteArray>
#include <QTimer>

#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CBlockBinding;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CMaintainPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CMaintainPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 353;
    // "DVR-720", "SDI DVR-1080", ... of the model flags; empty for a class
    // the family does not have.
    static QString ModelText(uint8_t byFlags);
    // "%d.%d.%d (build %d)" from the top byte down; "%04d-%02d-%02d" of
    // year bits 31-16, month 15-8, day 7-0.
    static QString VersionText(uint32_t dwVersion);
    static QString DateText(uint32_t dwDate);

    Flow<> LoadDevInfo();
    void OnModeChanged();
    Action OnSetMaintain();
    void OnBrowse();
    Action OnUpgradeStart();
    Action OnUpgradeStop();
    void OnUpgradeTimer();
    // call: the library's power command, on a device task's worker.
    Action OnPower(UINT nQuestion, bool (*call)(uint32_t));
    Action OnFactoryReset();
    Action OnExportConfig();
    Action OnImportConfig();

    bool IsUpgrading() const { return m_hUpgrade != 0; }
    bool CanClose() override;
    void Shutdown() override;

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    // Ends the page's part of an upgrade: the handle stopped (and so freed,
    // on a device task that runs whatever becomes of the page) and the
    // controls idle.
    void EndUpgrade();
    void StopUpgradeLater();
    // The library's start; 0 when it failed (TakeCallError says why).
    Flow<uint32_t> StartUpgrade(QByteArray file, uint8_t force);
    Flow<> PollUpgrade();
    void SetUpgradeButtons(bool bRunning);

    CBlockImage m_maintain{6};
    CBlockBinding* m_pModeField = nullptr;  // mode first: it chooses the day list
    CBlockBinding* m_pTimeFields = nullptr;

    // The running upgrade: its handle (0: none) and poll.
    uint32_t m_hUpgrade = 0;
    QTimer m_upgradeTimer;
    bool m_bPolling = false;  // a look at the progress waits for the device

    // Device information: 454, 277, 363, 371, 364, 372, 365..368.
    QLineEdit* m_pInfo[10] = {};
    // Automatic maintenance.
    QComboBox* m_pMode = nullptr;   // 1049
    QComboBox* m_pHour = nullptr;   // 1050
    QComboBox* m_pDay = nullptr;    // 1051
    QPushButton* m_pSetMaintain = nullptr;  // 1052
    // Upgrade.
    QLineEdit* m_pPath = nullptr;        // 456
    QPushButton* m_pBrowse = nullptr;    // 458
    QLabel* m_pStatus = nullptr;         // 457
    QProgressBar* m_pProgress = nullptr; // 455
    QPushButton* m_pStart = nullptr;     // 459
    QPushButton* m_pStop = nullptr;      // 379
    // System operations and configuration file.
    QPushButton* m_pReset = nullptr;     // 460
    QPushButton* m_pShutDown = nullptr;  // 461
    QPushButton* m_pReboot = nullptr;    // 462
    QPushButton* m_pExport = nullptr;    // 334
    QPushButton* m_pImport = nullptr;    // 463
};
