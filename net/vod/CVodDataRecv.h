#pragma once
// Network video-on-demand: MPEG-2 transport streams received by UDP
// (unicast or multicast) or asked for from an RTSP server, which sends them
// by UDP. Each stream has an entry (CVodEntry) named by its handle; one
// thread, VodDataRecvThread, waits in poll on every entry's socket plus an
// eventfd, demultiplexes what arrives (CTsDemux), decrypts the key frames
// of an encrypted stream, and writes the frames into the stream's channel
// of the embedded CStreamPreProc, which decodes and shows them like a live
// view (its display made on the GUI thread).
//
// Senders: a unicast source named by a host that is not this machine takes
// datagrams from that host only, an RTSP source from its server only.
//
// A stream leaves the set as in CStreamRecv: StopVod removes it and waits
// until the receive thread has rebuilt its poll set without it, so that its
// socket can be closed while no thread watches it.
//
// Threads and locks: m_lock guards the entry map and the set changes of
// the receive thread (CSocketSetThread), and is never held while a socket is read, a demuxer works or an RTSP
// request waits. The receive thread owns its poll set, the entries'
// demuxers and its buffer. m_tapLock guards the frame tap.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <mutex>

#include "ORV_Net_SDK.h"
#include "stream/CSocketSetThread.h"
#include "stream/CStreamPreProc.h"
#include "stream/StreamMediaApi.h"
#include "vod/CVodEntry.h"

class CVodDataRecv {
public:
    static constexpr size_t kMaxUrl = 1023;
    static constexpr size_t kMaxDatagram = 64 * 1024;
    // What one readiness of a socket may take before the others get a turn.
    static constexpr size_t kPassBudget = 1024 * 1024;

    explicit CVodDataRecv(const StreamMediaApi& api = RealMediaApi());
    ~CVodDataRecv();
    CVodDataRecv(const CVodDataRecv&) = delete;
    CVodDataRecv& operator=(const CVodDataRecv&) = delete;

    // A new stream shown in window (a QWidget*, or null to decode nothing),
    // or 0 with the last error set: 163 for an address that is not
    // "udp://host:port" or "rtsp://...", or that cannot be used as it is;
    // 167, 168, 169 when its socket cannot be made; for RTSP 171 when the
    // server cannot be reached or refuses the set-up or the play, 172, 173
    // when it does not answer within 5 s.
    uint32_t NetVod(HWND window, const char* url, bool bEncrypt);
    // False (no error) when the handle is not a stream of this receiver.
    bool StopVod(uint32_t handle);
    bool CloseAllStreams();
    bool Has(uint32_t handle);
    ORV_Player_VideoHandle_t GetVideoDisplay(uint32_t handle);
    ORV_Decoder_VideoHandle_t GetVideoDecoder(uint32_t handle);
    size_t Count();
    CStreamPreProc& PreProc() { return m_preProc; }

    // Tests: sees every demultiplexed frame (after decryption) on the
    // receive thread, before it enters the pipeline.
    using FrameTap = std::function<void(uint32_t handle, const QVMX_FrameHead_t& head, const uint8_t* payload,
                                        uint32_t len)>;
    void SetFrameTap(FrameTap tap);

private:
    bool OpenSource(CVodEntry& entry);
    bool OpenRtsp(CVodEntry& entry);
    bool OpenUdp(CVodEntry& entry);
    // The only sender a unicast address takes (IPv4, network order); 0: any.
    static uint32_t SenderOf(const CVodEntry& entry, const std::string& host);
    void OnTsFrame(CVodEntry& entry, uint8_t* payload, uint32_t len, const QVMX_FrameHead_t& head);

    // Receive thread, under m_lock: the entries to watch, their sockets.
    std::vector<int> RefreshPollSet();
    // Receive thread: the datagrams waiting on the entry's socket.
    void ReadEntry(CVodEntry& entry);

    CStreamPreProc m_preProc;  // destroyed after the receive thread has ended

    std::mutex m_lock;
    std::map<uint32_t, std::shared_ptr<CVodEntry>> m_entries;  // guarded by m_lock
    std::vector<std::shared_ptr<CVodEntry>> m_watched;         // receive thread
    std::unique_ptr<uint8_t[]> m_buffer;                       // receive thread

    std::mutex m_tapLock;
    FrameTap m_tap;  // guarded by m_tapLock

    CSocketSetThread m_recv;  // stopped first: its hooks use everything above
};
