/*
 * Holds the client's shared state: the device table (stDevice), the pane records of each mode
 * (stPane) and the window slots, created on first use and loaded from the configuration and device
 * files, and saved back by ReleaseInstance. Login and Logout move a device record between its
 * stored and logged-in states through the ORV network library, keeping the panes that show the
 * device in step. The lookup helpers map login and playback handles back to slots and panes.
 */
#include "CClientData.h"

#include <QCoreApplication>
#include <QThread>
#include <cstring>
#include <memory>

#include "CDebugLog.h"
#include "CLangManager.h"
#include "CMsgBox.h"
#include "CWaitCursor.h"
#include "MessageDelivery.h"
#include "UserMessages.h"

namespace {

std::unique_ptr<CClientData>& Instance() {
    static std::unique_ptr<CClientData> instance;
    return instance;
}

bool ValidIndex(int i) { return i >= 0 && i < kDeviceCount; }

// Offsets of the texts the login takes from the device's blocks.
constexpr uint32_t kGeneralBlockSize = 136;
constexpr uint32_t kNetworkBlockSize = 595;
constexpr size_t kNetworkMacOffset = 97;
constexpr size_t kMaxNameChars = 31;
constexpr size_t kMaxMacChars = 17;

}  // namespace

CClientData* CClientData::GetInstance() {
    // Before an application object exists, calls from any thread pass the assert.
    Q_ASSERT(QCoreApplication::instance() == nullptr ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!Instance()) {
        Instance().reset(new CClientData());
        CClientData* data = Instance().get();
        for (int mode = 0; mode < 3; ++mode)
            for (int k = 0; k < kPaneCount; ++k) data->stPane[mode][k].iPane = k;
        data->InitPaths();
        data->LoadConfig();
        data->LoadDeviceFile();
    }
    return Instance().get();
}

bool CClientData::HasInstance() { return Instance() != nullptr; }

void CClientData::ReleaseInstance() {
    if (!Instance()) return;
    // Both files are saved before the object, and with it CLangManager, is destroyed.
    Instance()->SaveConfig();
    Instance()->SaveDeviceFile();
    Instance().reset();
}

CClientData::~CClientData() { CLangManager::ReleaseInstance(); }

QWidget* CClientData::GetWindow(int iSlot) const {
    // Slot 0 is never used; any slot outside 1..size-1 reads as nullptr and is ignored by
    // SetWindow.
    if (iSlot < 1 || iSlot >= static_cast<int>(pWindow.size())) return nullptr;
    return pWindow[static_cast<size_t>(iSlot)].data();
}

void CClientData::SetWindow(int iSlot, QWidget* pWnd) {
    if (iSlot < 1 || iSlot >= static_cast<int>(pWindow.size())) return;
    pWindow[static_cast<size_t>(iSlot)] = pWnd;
}

BOOL CClientData::Login(int iDevIndex, BOOL bShowError) {
    // Only a valid, logged-out slot is tried; a logged-in one returns FALSE without an error box.
    if (!ValidIndex(iDevIndex) || stDevice[iDevIndex].dwLoginHandle != 0) return FALSE;
    CWaitCursor wait;
    DeviceRecord& dev = stDevice[iDevIndex];
    uint32_t handle = ORV_Net_Login(dev.szIP, dev.wPort, dev.szUserName, dev.szPassword);
    if (handle == 0) {
        if (bShowError) CMsgBox::ShowLastError(nullptr);
        return FALSE;
    }
    dev.dwLoginHandle = handle;
    // The typed password has done its work; it is asked for again next time.
    SecureZero(dev.szPassword, sizeof(dev.szPassword));

    // What the device tells about itself; a request that fails leaves the
    // old values.
    ORV_Net_DevCapacity_t capacity{};
    if (ORV_Net_DevCapacityGet(handle, &capacity)) {
        dev.stCapacity = capacity;
        // The serial is cut at its field's last byte, so later reads of it stay within the field.
        dev.stCapacity.szSerial[sizeof(dev.stCapacity.szSerial) - 1] = '\0';
    }
    uint8_t general[kGeneralBlockSize] = {};
    uint32_t received = 0;
    // The name is taken only from a block of exactly kGeneralBlockSize bytes.
    if (ORV_Net_DevConfigGet(handle, CFG_GENERAL, 0, general, sizeof(general), &received) &&
        received == kGeneralBlockSize)
        CopyTextField(dev.szDevName, sizeof(dev.szDevName), general, sizeof(general), kMaxNameChars);
    uint8_t network[kNetworkBlockSize] = {};
    if (ORV_Net_DevConfigGet(handle, CFG_NETWORK, 0, network, sizeof(network), &received))
        CopyTextField(dev.szMAC, sizeof(dev.szMAC), network + kNetworkMacOffset,
                      sizeof(network) - kNetworkMacOffset, kMaxMacChars);
    char names[16][kNameField] = {};
    if (ORV_NET_ChannelNameAllGet(handle, names)) {
        // Empty names from the device leave the stored channel names as they were.
        for (int k = 0; k < 16; ++k)
            if (names[k][0] != '\0')
                CopyTextField(dev.szChannelName[k], kNameField, names[k], kNameField, kMaxNameChars);
    }
    return TRUE;
}

BOOL CClientData::Logout(int iDevIndex, BOOL bShowError, BOOL bLogout) {
    if (!ValidIndex(iDevIndex)) return FALSE;
    DeviceRecord& dev = stDevice[iDevIndex];
    // Logging out a device that is not logged in succeeds at once.
    if (dev.dwLoginHandle == 0) return TRUE;
    CWaitCursor wait;
    // With bLogout FALSE the network logout is skipped but the local state is still cleared; a
    // failed logout is reported only with bShowError.
    if (bLogout && !ORV_Net_Logout(dev.dwLoginHandle) && bShowError) CMsgBox::ShowLastError(nullptr);
    for (int k = 0; k < kPaneCount; ++k) {
        // Live panes (mode 0) and playback panes (mode 1) showing this device are stopped and
        // reset; mode 2's panes are not touched.
        for (int mode : {0, 1}) {
            PaneRecord& pane = stPane[mode][k];
            if (pane.iDevIndex != iDevIndex) continue;
            if (pane.hPlay != 0) {
                if (mode == 0)
                    ORV_Net_RealPlayStop(pane.hPlay);
                else
                    ORV_Net_PlayBackStop(pane.hPlay);
            }
            pane.Reset();
            if (pane.pPane) pane.pPane->update();
        }
    }
    dev.ResetRuntime();
    // Slot 1 holds the main window, which is asked to refresh its view.
    if (QWidget* main = GetWindow(1)) SendUserMessage(main, UM_REFRESH_VIEW);
    return TRUE;
}

int CClientData::FindDeviceByLogin(uint32_t hLogin) const {
    if (hLogin == 0) return -1;
    for (int i = 0; i < kDeviceCount; ++i)
        if (stDevice[i].dwLoginHandle == hLogin) return i;
    return -1;
}

int CClientData::FindPlayBackPane(uint32_t hPlay) const {
    if (hPlay == 0) return -1;
    for (int k = 0; k < kPaneCount; ++k)
        if (stPane[1][k].hPlay == hPlay) return k;
    return -1;
}

PlayBackEntry* CClientData::FindPlayBackEntry(int iDevIndex, uint32_t hPlay) {
    if (!ValidIndex(iDevIndex) || hPlay == 0) return nullptr;
    for (PlayBackEntry& entry : stDevice[iDevIndex].stPlayBack)
        if (entry.hPlayBack == hPlay) return &entry;
    return nullptr;
}

BOOL CClientData::IsAdminUser(int iDevIndex) const {
    if (!ValidIndex(iDevIndex)) return FALSE;
    // rights starts nonzero and && stops at a failed request, so a failure counts as not admin; 0
    // from the device means admin.
    uint32_t rights = 1;
    return ORV_Net_UserAuthGet(stDevice[iDevIndex].dwLoginHandle, &rights) && rights == 0 ? TRUE : FALSE;
}

BOOL CClientData::IsNameUnique(int iDevIndex) const {
    if (!ValidIndex(iDevIndex)) return TRUE;
    const DeviceRecord& dev = stDevice[iDevIndex];
    for (int i = 0; i < kDeviceCount; ++i) {
        // Only other logged-in devices are compared: a stored, logged-out device of the same name
        // is no clash.
        if (i == iDevIndex || stDevice[i].dwLoginHandle == 0) continue;
        if (std::strncmp(stDevice[i].szDevName, dev.szDevName, kNameField) == 0) return FALSE;
    }
    return TRUE;
}

void CClientData::ApplyDisplayDefaults() const {
    ORV_Player_DebugConf_t conf{};
    // Read-modify-write: the player's other settings are kept, and nothing is set if the read
    // fails.
    if (!ORV_Net_VideoDebugConfGet(0, &conf)) return;
    conf.bKeepAspect = KeepScale;
    conf.dwDelayFrames = static_cast<uint32_t>(VideoBufNum);
    ORV_Net_VideoDebugConfSet(0, &conf);
}

void CClientData::FlushArpCache() {
    g_DebugLog.Trace("[TIP]FlushArpCache: stale neighbour entries are re-checked by the kernel\n");
}
