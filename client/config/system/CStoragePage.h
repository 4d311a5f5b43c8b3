#pragma once
// Storage (template 355): the device's disks, the details of the current
// row, enabling a disk or making it read-only (written at once), formatting
// it with a progress bar polled every second, and the policy for full disks
// (the storage block).
//
// The details and what the disk controls act on follow the list's current
// row, moved by mouse or keyboard. A format is asked first; it ends with
// its stop request whether it completes, fails, is stopped by the button or
// the dialog closes (Shutdown).
#include <QTimer>
#include <vector>

#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CBlockBinding;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class CStoragePage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CStoragePage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 355;
    // Disk sizes as the page shows them: whole megabytes (kept to 32 bits)
    // divided by 1024, "%.1f GB".
    static QString SizeText(uint64_t bytes);

    Action ShowDiskInfo();
    Action OnDiskAttrChanged();
    Action OnFormat();
    void OnFormatTimer();
    Action OnSet();
    void OnPolicyChanged();
    void Shutdown() override;

    bool IsFormatting() const { return m_hFormat != 0; }

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    void SetDiskControls(bool bEnable);
    void EnableDiskControls(bool bEnable, bool bReadWrite);
    Flow<> LoadDiskInfo();
    Flow<> PollFormat();
    // Ends a format with its stop request, which also frees the handle, on
    // a device task that runs whatever becomes of the page; EndFormat puts
    // the controls back as well. False: the device refused the stop
    // (ShowLastError says why).
    void StopFormatLater();
    Flow<bool> EndFormat();
    void ClearDetails();

    // The policy block, and the record of the disk the details show (its
    // serial goes back to the device byte for byte).
    CBlockImage m_storage{14};
    CBlockImage m_disk{76};
    CBlockBinding* m_pPolicyFields = nullptr;

    // The running format: its handle (0: none) and poll.
    uint32_t m_hFormat = 0;
    QTimer m_formatTimer;
    bool m_bPolling = false;  // a look at the progress waits for the device

    QTreeWidget* m_pList = nullptr;      // 267
    std::vector<QLabel*> m_details;      // 1039, 1041, 1042, 1046, 1043, 1044, 1045
    QComboBox* m_pEnable = nullptr;      // 1033
    QComboBox* m_pAccess = nullptr;      // 1034
    QProgressBar* m_pProgress = nullptr; // 455
    QComboBox* m_pFormatType = nullptr;  // 1036
    QPushButton* m_pFormat = nullptr;    // 1032
    QComboBox* m_pPolicy = nullptr;      // 1037
    QComboBox* m_pThreshold = nullptr;   // 1038
    QPushButton* m_pSet = nullptr;       // 3
};
