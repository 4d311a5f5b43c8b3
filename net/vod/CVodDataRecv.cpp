#include "vod/CVodDataRecv.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "CDebugLog.h"
#include "SysTime.h"
#include "core/CStreamDecrypt.h"
#include "core/NetLastError.h"
#include "sdk/NetOpHandle.h"
#include "vod/RtspTrace.h"
#include "vod/UdpSocket.h"
#include "vod/VodUrl.h"

namespace {

constexpr int kStopPolls = 300;
constexpr auto kAckWait = std::chrono::seconds(3);

std::string Masked(const char* url) { return MaskUrlCredentials(url != nullptr ? url : ""); }

std::string AddressText(uint32_t address) {
    char text[INET_ADDRSTRLEN] = "";
    in_addr addr{};
    addr.s_addr = address;
    inet_ntop(AF_INET, &addr, text, sizeof(text));
    return text;
}

}  // namespace

CVodDataRecv::CVodDataRecv(const StreamMediaApi& api) : m_preProc(api) {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        g_DebugLog.Trace("[ERROR][%p]CVodDataRecv: no eventfd (%s)\n", static_cast<void*>(this), std::strerror(errno));
        return;
    }
    StartThread();
}

CVodDataRecv::~CVodDataRecv() {
    StopThread();
    CloseAllStreams();
    if (m_wakeFd >= 0) close(m_wakeFd);
}

uint32_t CVodDataRecv::NetVod(HWND window, const char* url, bool bEncrypt) {
    const uint32_t type = GetUrlType(url);
    if (type != VOD_URL_UDP && type != VOD_URL_MULTICAST && type != VOD_URL_RTSP) {
        g_DebugLog.Trace("[ERROR]%s is not supported\n", Masked(url).c_str());
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return 0;
    }
    if (std::strlen(url) > kMaxUrl) {
        g_DebugLog.Trace("[ERROR]NetVod(): the address is longer than %zu characters\n", kMaxUrl);
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return 0;
    }
    if (m_wakeFd < 0 || !m_thread.IsThreadRunning()) {
        g_DebugLog.Trace("[ERROR][%p]NetVod(): the receive thread does not run\n", static_cast<void*>(this));
        SetLastError(NET_ERR_SOCKET_EXCEPTION);
        return 0;
    }
    std::shared_ptr<CVodEntry> entry;
    try {
        entry = std::make_shared<CVodEntry>(NetNewOpHandle(kNetHandleKindVod), url, type, bEncrypt);
    } catch (const std::bad_alloc&) {
        SetLastError(NET_ERR_NO_MEMORY);
        return 0;
    }
    if (!OpenSource(*entry)) return 0;  // the entry closes what it opened
    CVodEntry* raw = entry.get();
    entry->demux.SetFrameCallback([this, raw](uint8_t* payload, uint32_t len, uint32_t, const QVMX_FrameHead_t& head) {
        OnTsFrame(*raw, payload, len, head);
    });
    PreProcConfig config;
    config.dwHandle = entry->Handle();
    config.hWnd = window;
    entry->pipe = m_preProc.CreateHandle(config);
    if (!entry->pipe) {
        g_DebugLog.Trace("[ERROR]StartStreamPreProc() return false\n");
        return 0;
    }
    g_DebugLog.Trace("[TIP]NetVod(%s, bEncrypt=%d)\n", Masked(url).c_str(), bEncrypt ? 1 : 0);
    const uint32_t handle = entry->Handle();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.emplace(handle, std::move(entry));
        ++m_qwSetGen;
    }
    WakeThread();
    return handle;
}

bool CVodDataRecv::OpenSource(CVodEntry& entry) {
    return entry.Type() == VOD_URL_RTSP ? OpenRtsp(entry) : OpenUdp(entry);
}

// The server sends the stream to a port of ours chosen by the system; the
// set-up and the play are answered before the start returns.
bool CVodDataRecv::OpenRtsp(CVodEntry& entry) {
    entry.sock = UdpSockCreate(nullptr, 0);
    if (entry.sock < 0) {
        g_DebugLog.Trace("[ERROR]UdpSockCreate() return false\n");
        return false;
    }
    char transport[32];
    std::snprintf(transport, sizeof(transport), "udp=%s:%d", "127.0.0.1", GetSockLocalPort(entry.sock));
    g_DebugLog.Trace("[TIP]rtsp: url=%s\n", Masked(entry.Url().c_str()).c_str());
    g_DebugLog.Trace("[TIP]rtsp: trans=%s\n", transport);
    try {
        entry.rtsp = std::make_unique<CRtspSession>();
    } catch (const std::bad_alloc&) {
        SetLastError(NET_ERR_NO_MEMORY);
        return false;
    }
    if (entry.rtsp->connect_and_setup(entry.Url().c_str(), transport) < 0) {
        g_DebugLog.Trace("[ERROR]rtsp: connect_and_setup fail\n");
        SetLastError(entry.rtsp->LastFailure());
        return false;
    }
    const int status = entry.rtsp->Command("play");
    if (status < 200 || status > 299) {
        g_DebugLog.Trace("[ERROR]rtsp: play fail\n");
        SetLastError(status < 0 ? entry.rtsp->LastFailure() : static_cast<uint32_t>(NET_ERR_CONNECT));
        return false;
    }
    g_DebugLog.Trace("[TIP]rtsp: play ok\n");
    entry.dwSender = entry.rtsp->ServerAddress();
    return true;
}

// A host that names another machine is the only sender taken; this
// machine's own addresses (or none) take any sender.
bool CVodDataRecv::OpenUdp(CVodEntry& entry) {
    UdpUrl parsed;
    if (!ParseUdpUrl(entry.Url().c_str(), &parsed)) {
        g_DebugLog.Trace("[ERROR]NetVod(%s): not a udp://host:port address\n", Masked(entry.Url().c_str()).c_str());
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    if (entry.Type() == VOD_URL_MULTICAST) {
        entry.sock = UdpMcastSockCreate(parsed.strHost.c_str(), parsed.wPort, nullptr);
        if (entry.sock < 0)
            g_DebugLog.Trace("[ERROR]UdpMcastSockCreate(%s, %d) return false\n", parsed.strHost.c_str(), parsed.wPort);
        return entry.sock >= 0;
    }
    in_addr host{};
    if (!parsed.strHost.empty() && parsed.strHost != "localhost") {
        if (inet_pton(AF_INET, parsed.strHost.c_str(), &host) != 1) {
            g_DebugLog.Trace("[ERROR]NetVod(%s): the host is not a dotted IPv4 address\n",
                             Masked(entry.Url().c_str()).c_str());
            SetLastError(NET_ERR_ILLEGAL_PARAM);
            return false;
        }
        if (!IsLocalAddress(host.s_addr)) entry.dwSender = host.s_addr;
    }
    entry.sock = UdpUnicastSockCreate(parsed.wPort);
    return entry.sock >= 0;
}

void CVodDataRecv::OnTsFrame(CVodEntry& entry, uint8_t* payload, uint32_t len, const QVMX_FrameHead_t& head) {
    // Only the key frames of an encrypted stream are encrypted. Without a
    // device key there is nothing to decrypt them with: they stay as they
    // are.
    if (entry.Encrypt() && head.byFrameType == QVMX_FRAME_I)
        if (const CStreamDecrypt* decrypt = CStreamDecrypt::GetInstance())
            decrypt->Decrypt(payload, static_cast<int>(len));
    {
        std::lock_guard<std::mutex> guard(m_tapLock);
        if (m_tap) m_tap(entry.Handle(), head, payload, len);
    }
    // Header and payload in one write: a ring that overflows drops the
    // frame whole.
    const auto* h = reinterpret_cast<const uint8_t*>(&head);
    entry.frame.assign(h, h + QVMX_FRAMEHEAD_SIZE);
    entry.frame.insert(entry.frame.end(), payload, payload + len);
    entry.pipe->InputData(entry.frame.data(), static_cast<uint32_t>(entry.frame.size()));
}

bool CVodDataRecv::StopVod(uint32_t handle) {
    std::shared_ptr<CVodEntry> entry;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        auto it = m_entries.find(handle);
        if (it == m_entries.end()) return false;
        entry = std::move(it->second);
        m_entries.erase(it);
        const uint64_t gen = ++m_qwSetGen;
        WakeThread();
        if (!m_thread.IsCallingThread() &&
            !m_ackCv.wait_for(lock, kAckWait, [&] { return m_qwSeenGen >= gen || !m_thread.IsThreadRunning(); }))
            g_DebugLog.Trace("[WARN][%p]VodDataRecvThread() did not let go of stream %d\n", static_cast<void*>(this),
                             static_cast<int>(handle));
    }
    m_preProc.DeleteHandle(handle);
    g_DebugLog.Trace("[TIP]StopVod(%d): %llu datagrams from other senders refused\n", static_cast<int>(handle),
                     static_cast<unsigned long long>(entry->qwRefused));
    return true;
}

bool CVodDataRecv::CloseAllStreams() {
    std::vector<uint32_t> handles;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& [handle, entry] : m_entries) handles.push_back(handle);
    }
    for (uint32_t handle : handles) StopVod(handle);
    return true;
}

bool CVodDataRecv::Has(uint32_t handle) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.count(handle) != 0;
}

ORV_Player_VideoHandle_t CVodDataRecv::GetVideoDisplay(uint32_t handle) {
    return Has(handle) ? m_preProc.GetVideoDisplay(handle) : 0;
}

ORV_Decoder_VideoHandle_t CVodDataRecv::GetVideoDecoder(uint32_t handle) {
    return Has(handle) ? m_preProc.GetVideoDecoder(handle) : 0;
}

size_t CVodDataRecv::Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
}

void CVodDataRecv::SetFrameTap(FrameTap tap) {
    std::lock_guard<std::mutex> guard(m_tapLock);
    m_tap = std::move(tap);
}

void CVodDataRecv::WakeThread() {
    if (m_wakeFd < 0) return;
    const uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof(one));
}

bool CVodDataRecv::StartThread() {
    m_bRun = true;
    if (m_thread.StartThread(&CVodDataRecv::ThreadProc, this)) return true;
    m_bRun = false;
    g_DebugLog.Trace("[ERROR][%p]CVodDataRecv::StartThread() return false\n", static_cast<void*>(this));
    return false;
}

void CVodDataRecv::StopThread() {
    g_DebugLog.Trace("[TIP]CVodDataRecv::StopThread()\n");
    if (!m_bRun.exchange(false) && !m_thread.IsThreadRunning()) return;
    WakeThread();
    char warning[80];
    std::snprintf(warning, sizeof(warning), "[WARN][%p]CVodDataRecv::StopThread() return false\n",
                  static_cast<void*>(this));
    m_thread.WaitForExit(kStopPolls, warning);
    std::lock_guard<std::mutex> guard(m_lock);
    m_ackCv.notify_all();
}

unsigned CVodDataRecv::ThreadProc(void* context) {
    if (context == nullptr) return 0;
    g_DebugLog.Trace("[TIP][%p]VodDataRecvThread() entry\n", context);
    static_cast<CVodDataRecv*>(context)->RecvLoop();
    g_DebugLog.Trace("[TIP][%p]VodDataRecvThread() exit\n", context);
    return 1;
}

void CVodDataRecv::RefreshPollSet(std::vector<std::shared_ptr<CVodEntry>>* watched, bool force) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!force && m_qwSeenGen == m_qwSetGen) return;
    watched->clear();
    for (const auto& [handle, entry] : m_entries) watched->push_back(entry);
    m_qwSeenGen = m_qwSetGen;
    m_ackCv.notify_all();
}

void CVodDataRecv::ReadEntry(CVodEntry& entry, uint8_t* buffer) {
    for (size_t taken = 0; taken < kPassBudget;) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        const ssize_t got =
            recvfrom(entry.sock, buffer, kMaxDatagram, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                g_DebugLog.TraceLevel(3, "[TIP][%d]VOD receive: %s\n", static_cast<int>(entry.Handle()),
                                      std::strerror(errno));
            return;
        }
        taken += static_cast<size_t>(got) + 1;
        if (!entry.Accepts(from)) {
            if (entry.qwRefused++ == 0)
                g_DebugLog.Trace("[WARN][%d]datagrams from %s refused: the stream comes from %s\n",
                                 static_cast<int>(entry.Handle()), AddressText(from.sin_addr.s_addr).c_str(),
                                 AddressText(entry.dwSender).c_str());
            continue;
        }
        entry.lastSender = from;
        if (got > 0) entry.demux.Input(buffer, static_cast<uint32_t>(got));
    }
}

void CVodDataRecv::RecvLoop() {
    std::unique_ptr<uint8_t[]> buffer;
    try {
        buffer = std::make_unique_for_overwrite<uint8_t[]>(kMaxDatagram);
    } catch (const std::bad_alloc&) {
        g_DebugLog.Trace("[ERROR][%p]RecvVodData() new buf return false\n", static_cast<void*>(this));
        return;
    }
    std::vector<std::shared_ptr<CVodEntry>> watched;
    std::vector<pollfd> fds;
    bool force = true;
    while (m_bRun) {
        RefreshPollSet(&watched, force);
        force = false;
        fds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
        for (const auto& entry : watched) fds.push_back(pollfd{entry->sock, POLLIN, 0});
        const int ready = poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            g_DebugLog.Trace("[ERROR][%p]RecvVodData() poll: %s\n", static_cast<void*>(this), std::strerror(errno));
            MySleep(10);
            continue;
        }
        if (fds[0].revents != 0) {
            uint64_t count = 0;
            (void)!read(m_wakeFd, &count, sizeof(count));
        }
        bool any = false;
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            ReadEntry(*watched[i - 1], buffer.get());
            any = true;
        }
        if (any) m_preProc.Wake();
    }
}
