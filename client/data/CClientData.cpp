/*
 * Implements the lifetime and device services of the single application-data object: creation with
 * paths, settings and device table, and release after saving. Logins and logouts run on device
 * tasks and apply their results on the GUI thread. A generation number lets a completion tell
 * whether the object that started it still exists before it touches the tables. The number is
 * taken by each new object and cleared by its destructor.
 */
#include "CClientData.h"

#include <QCoreApplication>
#include <QThread>
#include <cstring>
#include <memory>

#include "CDebugLog.h"
#include "CDeviceTask.h"
#include "CLangManager.h"
#include "CLoginTask.h"
#include "CMsgBox.h"
#include "DeviceKeyText.h"
#include "MessageDelivery.h"
#include "NetGate.h"
#include "StreamStops.h"
#include "UserMessages.h"

namespace {

// A function-local static, made on first use and shared by GetInstance, HasInstance and
// ReleaseInstance.
std::unique_ptr<CClientData>& Instance() {
    static std::unique_ptr<CClientData> instance;
    return instance;
}

bool ValidIndex(int i) { return i >= 0 && i < kDeviceCount; }

// The number of the object that exists now (0: none) and the last one
// given; GUI thread.
uint64_t g_nCurrentGeneration = 0;
// Only grows, so no number is given twice: after a restart an old task's number no longer matches
// the current one.
uint64_t g_nLastGeneration = 0;

// Offsets of the texts the login takes from the device's blocks.
constexpr size_t kNetworkMacOffset = 97;
constexpr size_t kMaxNameChars = 31;
constexpr size_t kMaxMacChars = 17;

}  // namespace

CClientData* CClientData::GetInstance() {
    Q_ASSERT(QCoreApplication::instance() == nullptr ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
    // InitPaths must come first, since LoadConfig and LoadDeviceFile read the ini and table paths
    // it sets; each pane record is seeded with its own index.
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

// 0 stands for no object, so it never counts as current.
bool CClientData::IsCurrent(uint64_t nGeneration) { return nGeneration != 0 && nGeneration == g_nCurrentGeneration; }

CClientData::CClientData() : m_nGeneration(++g_nLastGeneration) { g_nCurrentGeneration = m_nGeneration; }

void CClientData::ReleaseInstance() {
    if (!Instance()) return;
    // Both files are saved before the reset; the destructor writes neither.
    Instance()->SaveConfig();
    Instance()->SaveDeviceFile();
    Instance().reset();
}

CClientData::~CClientData() {
    // Clears the current number only while it is still this object's.
    if (g_nCurrentGeneration == m_nGeneration) g_nCurrentGeneration = 0;
    CLangManager::ReleaseInstance();
}

QWidget* CClientData::GetWindow(int iSlot) const {
    // Slot 0 is unused, so valid slots run 1..11; QPointer yields null for a window already
    // destroyed.
    if (iSlot < 1 || iSlot >= static_cast<int>(pWindow.size())) return nullptr;
    return pWindow[static_cast<size_t>(iSlot)].data();
}

void CClientData::SetWindow(int iSlot, QWidget* pWnd) {
    if (iSlot < 1 || iSlot >= static_cast<int>(pWindow.size())) return;
    pWindow[static_cast<size_t>(iSlot)] = pWnd;
}

void CClientData::StartLogin(int iDevIndex, BOOL bShowError, QObject* pContext, QWidget* pHold,
                             std::function<void(BOOL)> done) {
    // Answered synchronously with done(FALSE), before any task starts.
    if (!ValidIndex(iDevIndex) || stDevice[iDevIndex].dwLoginHandle != 0) {
        if (done) done(FALSE);
        return;
    }
    // The worker captures only this copy of the account, not stDevice.
    const LoginAccount account(stDevice[iDevIndex]);
    // A restart or the program's end may take this object away meanwhile,
    // and with it the slot.
    const uint64_t generation = m_nGeneration;
    DeviceTaskOptions options;
    options.pHold = pHold;
    CDeviceTask::Start<LoginFetch>(
        pContext, [account] { return CLoginTask::Fetch(account); },
        [generation, iDevIndex, bShowError, done = std::move(done)](LoginFetch& fetch) {
            // Re-checked on the GUI thread: if the object was replaced or the slot got a handle
            // meanwhile, the new session is passed to LogoutLater instead of overwriting anything.
            if (!IsCurrent(generation) || Instance()->stDevice[iDevIndex].dwLoginHandle != 0) {
                CLoginTask::LogoutLater(fetch.dwHandle);
                if (done) done(FALSE);
                return;
            }
            const BOOL loggedIn = Instance()->ApplyLogin(iDevIndex, fetch, bShowError);
            if (done) done(loggedIn);
        },
        [](LoginFetch& fetch) { CLoginTask::LogoutLater(fetch.dwHandle); }, options);
}

BOOL CClientData::ApplyLogin(int iDevIndex, const LoginFetch& fetch, BOOL bShowError) {
    DeviceRecord& dev = stDevice[iDevIndex];
    // Handle 0 is a failed login: NET_ERR_FILE_OPEN shows the device-key text, any other error the
    // library's text.
    if (fetch.dwHandle == 0) {
        if (!bShowError) return FALSE;
        if (fetch.dwError == NET_ERR_FILE_OPEN)
            CMsgBox::Show(nullptr, DeviceKeyProblemText(), MB_ICONERROR);
        else
            CMsgBox::ShowError(nullptr, fetch.dwError);
        return FALSE;
    }
    dev.dwLoginHandle = fetch.dwHandle;
    // The typed password has done its work; it is asked for again next time.
    SecureZero(dev.szPassword, sizeof(dev.szPassword));

    // What the device tells about itself; a request that failed leaves the
    // old values.
    if (fetch.bCapacity) {
        dev.stCapacity = fetch.stCapacity;
        // Forces a terminator into the serial's last byte so string reads stop inside the field.
        dev.stCapacity.szSerial[sizeof(dev.stCapacity.szSerial) - 1] = '\0';
    }
    if (fetch.bGeneral)
        CopyTextField(dev.szDevName, sizeof(dev.szDevName), fetch.general.data(), fetch.general.size(), kMaxNameChars);
    // The MAC starts kNetworkMacOffset bytes into the network block; the rest of the block is
    // passed as the source length.
    if (fetch.bNetwork)
        CopyTextField(dev.szMAC, sizeof(dev.szMAC), fetch.network.data() + kNetworkMacOffset,
                      fetch.network.size() - kNetworkMacOffset, kMaxMacChars);
    // Only non-empty names from the 16 channels replace the stored ones; an unnamed channel keeps
    // its local name.
    if (fetch.bNames) {
        for (int k = 0; k < 16; ++k)
            if (fetch.names[k][0] != '\0')
                CopyTextField(dev.szChannelName[k], kNameField, fetch.names[k], kNameField, kMaxNameChars);
    }
    return TRUE;
}

void CClientData::StartLogout(int iDevIndex, BOOL bShowError, QObject* pContext, QWidget* pHold,
                              std::function<void()> done) {
    // An invalid index reads as handle 0 and finishes at once.
    const uint32_t handle = ValidIndex(iDevIndex) ? stDevice[iDevIndex].dwLoginHandle : 0;
    if (handle == 0) {
        if (done) done();
        return;
    }
    // A restart or the program's end may take this object away meanwhile,
    // a device event may end the login first.
    const uint64_t generation = m_nGeneration;
    DeviceTaskOptions options;
    options.pHold = pHold;
    options.bMustRun = true;
    // The logout stops the device's streams in the library too.
    CDeviceTask::Start<NetOutcome>(
        pContext, [handle] { return Outcome(NetCall<ORV_Net_Logout>(handle)); },
        [generation, iDevIndex, handle, bShowError, done = std::move(done)](NetOutcome& result) {
            // EndLogin runs only while this object exists and the slot still holds the handle that
            // was logged out; done() runs either way.
            if (IsCurrent(generation) && Instance()->stDevice[iDevIndex].dwLoginHandle == handle) {
                if (!result.bOk && bShowError) CMsgBox::ShowError(nullptr, result.dwError);
                Instance()->EndLogin(iDevIndex);
            }
            if (done) done();
        },
        {}, options);
}

void CClientData::EndLogin(int iDevIndex) {
    if (!ValidIndex(iDevIndex)) return;
    for (int k = 0; k < kPaneCount; ++k) {
        // Only live-view (0) and remote-playback (1) panes are emptied; the flag tells
        // StopStreamLater which kind the handle is.
        for (int mode : {0, 1}) {
            PaneRecord& pane = stPane[mode][k];
            if (pane.iDevIndex != iDevIndex) continue;
            StopStreamLater(pane.hPlay, mode == 1);
            pane.Reset();
            if (pane.pPane) pane.pPane->update();
        }
    }
    stDevice[iDevIndex].ResetRuntime();
    // The main panel, when registered in slot 1, is told to redraw.
    if (QWidget* main = GetWindow(1)) SendUserMessage(main, UM_REFRESH_VIEW);
}

int CClientData::FindDeviceByLogin(uint32_t hLogin) const {
    // Handle 0 means no session, so free slots with zeroed handles never match.
    if (hLogin == 0) return -1;
    for (int i = 0; i < kDeviceCount; ++i)
        if (stDevice[i].dwLoginHandle == hLogin) return i;
    return -1;
}

int CClientData::FindPlayBackPane(uint32_t hPlay) const {
    if (hPlay == 0) return -1;
    // Only remote-playback panes are searched.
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
    // Starts at 1 so a failed call cannot read as administrator; only a successful call returning
    // 0 does.
    uint32_t rights = 1;
    return NetCall<ORV_Net_UserAuthGet>(stDevice[iDevIndex].dwLoginHandle, &rights) && rights == 0 ? TRUE : FALSE;
}

BOOL CClientData::IsNameUnique(int iDevIndex) const {
    // A bad index counts as unique.
    if (!ValidIndex(iDevIndex)) return TRUE;
    const DeviceRecord& dev = stDevice[iDevIndex];
    for (int i = 0; i < kDeviceCount; ++i) {
        // Skips the device itself and any that is not logged in; names compare over at most
        // kNameField bytes.
        if (i == iDevIndex || stDevice[i].dwLoginHandle == 0) continue;
        if (std::strncmp(stDevice[i].szDevName, dev.szDevName, kNameField) == 0) return FALSE;
    }
    return TRUE;
}

void CClientData::ApplyDisplayDefaults() const {
    ORV_Player_DebugConf_t conf{};
    // Player handle 0 holds the defaults; when the read fails nothing is written back.
    if (!NetCall<ORV_Net_VideoDebugConfGet>(0, &conf)) return;
    conf.bKeepAspect = KeepScale;
    conf.dwDelayFrames = static_cast<uint32_t>(VideoBufNum);
    NetCall<ORV_Net_VideoDebugConfSet>(0, &conf);
}

void CClientData::FlushArpCache() {
    // Makes no flush; only logs.
    g_DebugLog.Trace("[TIP]FlushArpCache: stale neighbour entries are re-checked by the kernel\n");
}
