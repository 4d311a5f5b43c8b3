/*
 * Starts, feeds and stops network video-on-demand streams. NetVod checks the address, opens the
 * source (an RTSP session sending to a local UDP port, a multicast group, or a unicast port with
 * an optional sender filter) and creates the pipeline channel. Only then does it publish the entry
 * in m_entries under m_lock and mark the receive thread's set as changed. The receive thread
 * rebuilds its poll list with RefreshPollSet and reads each ready socket in ReadEntry; the entry's
 * demuxer then calls OnTsFrame, which decrypts key frames, shows the frame to the tap and writes
 * header and payload into the pipeline. StopVod removes the entry and waits for the thread to see
 * that change before the channel is deleted and the entry's last reference goes.
 */
#include "vod/CVodDataRecv.h"

#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "CDebugLog.h"
#include "core/CStreamDecrypt.h"
#include "core/NetLastError.h"
#include "sdk/NetOpHandle.h"
#include "vod/RtspTrace.h"
#include "vod/UdpSocket.h"
#include "vod/VodUrl.h"

namespace {

// How long StopVod waits for the receive thread to rebuild its poll set without the removed
// stream; after that it only logs a warning and goes on.
constexpr auto kAckWait = std::chrono::seconds(3);

// A null url masks as an empty string, so log lines never format a null pointer.
std::string Masked(const char* url) { return MaskUrlCredentials(url != nullptr ? url : ""); }

// Dotted text of an IPv4 address in network order, as kept in dwSender and sin_addr; if inet_ntop
// fails, the text stays empty.
std::string AddressText(uint32_t address) {
    char text[INET_ADDRSTRLEN] = "";
    in_addr addr{};
    addr.s_addr = address;
    inet_ntop(AF_INET, &addr, text, sizeof(text));
    return text;
}

}  // namespace

// m_recv is given m_lock, so its set changes and the entry map are guarded by the same mutex.
CVodDataRecv::CVodDataRecv(const StreamMediaApi& api) : m_preProc(api), m_recv(m_lock, "VodDataRecvThread", 0) {
    try {
        m_buffer = std::make_unique_for_overwrite<uint8_t[]>(kMaxDatagram);
    } catch (const std::bad_alloc&) {
        g_DebugLog.Trace("[ERROR][%p]RecvVodData() new buf return false\n", static_cast<void*>(this));
        // Without a datagram buffer the thread is never started; NetVod then refuses every stream
        // because IsRunning is false.
        return;
    }
    // The first hook rebuilds the socket list, and the second reads the entry at a ready index.
    // That index refers to m_watched as the last rebuild left it, which matches the returned
    // socket list position for position.
    m_recv.Start({[this] { return RefreshPollSet(); },
                  [this](size_t index) {
                      ReadEntry(*m_watched[index]);
                      return true;
                  },
                  [this] { m_preProc.Wake(); }});
}

// The thread is stopped before any stream is closed, so no hook runs on an entry or socket that is
// being torn down.
CVodDataRecv::~CVodDataRecv() {
    m_recv.Stop();
    CloseAllStreams();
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
    // Without the receive thread nothing would ever read the socket, so the stream is refused
    // before anything is opened.
    if (!m_recv.IsRunning()) {
        g_DebugLog.Trace("[ERROR][%p]NetVod(): the receive thread does not run\n", static_cast<void*>(this));
        SetLastError(NET_ERR_SOCKET_EXCEPTION);
        return 0;
    }
    std::shared_ptr<CVodEntry> entry;
    try {
        // The handle from NetNewOpHandle is also the key in m_entries and the handle of the
        // stream's pipeline channel.
        entry = std::make_shared<CVodEntry>(NetNewOpHandle(kNetHandleKindVod), url, type, bEncrypt);
    } catch (const std::bad_alloc&) {
        SetLastError(NET_ERR_NO_MEMORY);
        return 0;
    }
    if (!OpenSource(*entry)) return 0;  // the entry closes what it opened
    // A raw pointer is enough here: the demuxer is a member of the entry, so the entry exists
    // whenever its demuxer can call back.
    CVodEntry* raw = entry.get();
    entry->demux.SetFrameCallback([this, raw](uint8_t* payload, uint32_t len, uint32_t, const QVMX_FrameHead_t& head) {
        OnTsFrame(*raw, payload, len, head);
    });
    PreProcConfig config;
    config.dwHandle = entry->Handle();
    config.hWnd = window;
    entry->pipe = m_preProc.CreateHandle(config);
    // On failure the local shared_ptr is the only reference, so returning destroys the entry,
    // which ends its session and closes its socket.
    if (!entry->pipe) {
        g_DebugLog.Trace("[ERROR]StartStreamPreProc() return false\n");
        return 0;
    }
    g_DebugLog.Trace("[TIP]NetVod(%s, bEncrypt=%d)\n", Masked(url).c_str(), bEncrypt ? 1 : 0);
    const uint32_t handle = entry->Handle();
    {
        // The entry is published only after its source and pipeline are ready. The receive thread
        // watches its socket from the next rebuild on.
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.emplace(handle, std::move(entry));
        m_recv.Changed();
    }
    return handle;
}

bool CVodDataRecv::OpenSource(CVodEntry& entry) {
    return entry.Type() == VOD_URL_RTSP ? OpenRtsp(entry) : OpenUdp(entry);
}

// The server sends the stream to a port of ours chosen by the system; the
// set-up and the play are answered before the start returns.
bool CVodDataRecv::OpenRtsp(CVodEntry& entry) {
    // Port 0 asks the system to choose the port; that port is the one the server is told to send
    // to.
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
    // A status outside 200 to 299 fails the start. A negative status takes the session's
    // LastFailure as the last error; any other status becomes NET_ERR_CONNECT.
    if (status < 200 || status > 299) {
        g_DebugLog.Trace("[ERROR]rtsp: play fail\n");
        SetLastError(status < 0 ? entry.rtsp->LastFailure() : static_cast<uint32_t>(NET_ERR_CONNECT));
        return false;
    }
    g_DebugLog.Trace("[TIP]rtsp: play ok\n");
    // From here on only datagrams from the RTSP server's address are taken.
    entry.dwSender = entry.rtsp->ServerAddress();
    return true;
}

// The stream is received on the port whatever the host says. A host that
// names exactly one address of another machine (a dotted address, or a
// name resolved once here) is the only sender taken; this machine's own
// addresses, no host ("udp://:5000", "udp://@:5000"), a name with several
// addresses or one that does not resolve take any sender.
bool CVodDataRecv::OpenUdp(CVodEntry& entry) {
    UdpUrl parsed;
    if (!ParseUdpUrl(entry.Url().c_str(), &parsed)) {
        g_DebugLog.Trace("[ERROR]NetVod(%s): not a udp://host:port address\n", Masked(entry.Url().c_str()).c_str());
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    if (entry.Type() == VOD_URL_MULTICAST) {
        // Multicast takes every sender: dwSender stays 0.
        entry.sock = UdpMcastSockCreate(parsed.strHost.c_str(), parsed.wPort, nullptr);
        if (entry.sock < 0)
            g_DebugLog.Trace("[ERROR]UdpMcastSockCreate(%s, %d) return false\n", parsed.strHost.c_str(), parsed.wPort);
        return entry.sock >= 0;
    }
    // The sender is decided before the socket is made, so a name is resolved once per start and
    // never again.
    entry.dwSender = SenderOf(entry, parsed.strHost);
    entry.sock = UdpUnicastSockCreate(parsed.wPort);
    return entry.sock >= 0;
}

uint32_t CVodDataRecv::SenderOf(const CVodEntry& entry, const std::string& host) {
    if (host.empty()) return 0;
    in_addr dotted{};
    if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) return IsLocalAddress(dotted.s_addr) ? 0 : dotted.s_addr;
    const std::vector<uint32_t> found = ResolveIpv4(host);
    const std::string url = Masked(entry.Url().c_str());
    if (found.size() != 1) {
        g_DebugLog.Trace("[WARN]NetVod(%s): %s has %s: datagrams from any sender are taken\n", url.c_str(),
                         host.c_str(), found.empty() ? "no address" : "several addresses");
        return 0;
    }
    if (IsLocalAddress(found[0])) return 0;
    g_DebugLog.Trace("[TIP]NetVod(%s): only datagrams from %s (%s) are taken\n", url.c_str(), host.c_str(),
                     AddressText(found[0]).c_str());
    return found[0];
}

void CVodDataRecv::OnTsFrame(CVodEntry& entry, uint8_t* payload, uint32_t len, const QVMX_FrameHead_t& head) {
    // Only the key frames of an encrypted stream are encrypted. Without a
    // device key there is nothing to decrypt them with: they stay as they
    // are.
    if (entry.Encrypt() && head.byFrameType == QVMX_FRAME_I)
        if (const CStreamDecrypt* decrypt = CStreamDecrypt::GetInstance())
            decrypt->Decrypt(payload, static_cast<int>(len));
    {
        // The tap gets the decrypted payload before it is copied. Its own lock lets SetFrameTap
        // replace the tap while frames flow.
        std::lock_guard<std::mutex> guard(m_tapLock);
        if (m_tap) m_tap(entry.Handle(), head, payload, len);
    }
    // Header and payload in one write: a ring that overflows drops the
    // frame whole.
    const auto* h = reinterpret_cast<const uint8_t*>(&head);
    // entry.frame is reused for every frame, so its capacity grows to the largest frame seen and
    // stays there.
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
        // Moving the entry out keeps it alive after the map lets go; the receive thread may still
        // hold it in m_watched until its next rebuild.
        entry = std::move(it->second);
        m_entries.erase(it);
        // Changed returns the change to wait for. If the thread has not seen it within kAckWait,
        // the stream is still removed and only a warning is logged.
        if (!m_recv.WaitSeen(lock, m_recv.Changed(), kAckWait))
            g_DebugLog.Trace("[WARN][%p]VodDataRecvThread() did not let go of stream %d\n", static_cast<void*>(this),
                             static_cast<int>(handle));
    }
    // The channel is deleted outside m_lock. The entry itself goes when the last reference goes,
    // ending its session and closing its socket.
    m_preProc.DeleteHandle(handle);
    g_DebugLog.Trace("[TIP]StopVod(%d): %llu datagrams from other senders refused\n", static_cast<int>(handle),
                     static_cast<unsigned long long>(entry->qwRefused));
    return true;
}

bool CVodDataRecv::CloseAllStreams() {
    std::vector<uint32_t> handles;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Handles are copied under the lock and stopped outside it, because StopVod takes m_lock
        // itself and erases from the map.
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
    // A handle that is not a stream of this receiver gives 0 without asking the pre-processor.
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

// Runs with m_lock held, so m_entries can be read. m_watched keeps a reference to each entry, so
// an entry removed by StopVod stays valid until the next rebuild.
std::vector<int> CVodDataRecv::RefreshPollSet() {
    m_watched.clear();
    std::vector<int> sockets;
    for (const auto& [handle, entry] : m_entries) {
        m_watched.push_back(entry);
        sockets.push_back(entry->sock);
    }
    return sockets;
}

void CVodDataRecv::ReadEntry(CVodEntry& entry) {
    // Non-blocking reads go on until the socket is empty or kPassBudget is used up. Each datagram
    // counts its size plus 1, so even empty datagrams end a pass. With full 64 KiB datagrams, 15
    // take 983,055 and 16 take 1,048,592, which passes 1,048,576, so the pass ends after the
    // sixteenth.
    for (size_t taken = 0; taken < kPassBudget;) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        const ssize_t got =
            recvfrom(entry.sock, m_buffer.get(), kMaxDatagram, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
        // An interrupted call is retried without using budget.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // An empty socket ends the pass quietly; any other error is logged at level 3 and also
            // ends the pass, leaving the socket to the next poll.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                g_DebugLog.TraceLevel(3, "[TIP][%d]VOD receive: %s\n", static_cast<int>(entry.Handle()),
                                      std::strerror(errno));
            return;
        }
        taken += static_cast<size_t>(got) + 1;
        if (!entry.Accepts(from)) {
            // Only the first refused datagram is logged; the total is reported when the stream
            // stops.
            if (entry.qwRefused++ == 0)
                g_DebugLog.Trace("[WARN][%d]datagrams from %s refused: the stream comes from %s\n",
                                 static_cast<int>(entry.Handle()), AddressText(from.sin_addr.s_addr).c_str(),
                                 AddressText(entry.dwSender).c_str());
            // A refused datagram has already used its share of the budget.
            continue;
        }
        entry.lastSender = from;
        // An empty datagram from the right sender still updates lastSender but gives the demuxer
        // nothing.
        if (got > 0) entry.demux.Input(m_buffer.get(), static_cast<uint32_t>(got));
    }
}
