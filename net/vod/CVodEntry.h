#pragma once
// One network video-on-demand stream: its handle, its address, the socket
// the stream arrives on, which sender it is taken from, the RTSP session
// that asked for it (RTSP sources only), the demuxer that turns the
// transport stream back into frames, and the pipeline those frames go to.
//
// The entry owns its socket and session: destroying it ends the session
// (TEARDOWN) and then closes the socket.
#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream/CPreProcChannel.h"
#include "vod/CRtspSession.h"
#include "vod/CTsDemux.h"

class CVodEntry {
public:
    CVodEntry(uint32_t handle, const char* url, uint32_t type, bool encrypt)
        : m_dwHandle(handle), m_strUrl(url), m_dwType(type), m_bEncrypt(encrypt) {}
    ~CVodEntry();
    CVodEntry(const CVodEntry&) = delete;
    CVodEntry& operator=(const CVodEntry&) = delete;

    uint32_t Handle() const { return m_dwHandle; }
    // As the caller gave it: log lines mask it (MaskUrlCredentials).
    const std::string& Url() const { return m_strUrl; }
    uint32_t Type() const { return m_dwType; }
    bool Encrypt() const { return m_bEncrypt; }
    // Whether a datagram from this sender belongs to the stream.
    bool Accepts(const sockaddr_in& from) const { return dwSender == 0 || from.sin_addr.s_addr == dwSender; }

    // Written by the start before the entry is shared.
    int sock = -1;                      // owned
    uint32_t dwSender = 0;              // the only sender taken (IPv4, network order); 0: any
    std::unique_ptr<CRtspSession> rtsp;
    std::shared_ptr<CPreProcChannel> pipe;

    // The receive thread's own.
    CTsDemux demux;
    std::vector<uint8_t> frame;         // a demultiplexed frame (header, payload) on its way to the pipeline
    sockaddr_in lastSender{};
    uint64_t qwRefused = 0;             // datagrams from other senders

private:
    const uint32_t m_dwHandle;
    const std::string m_strUrl;
    const uint32_t m_dwType;
    const bool m_bEncrypt;
};
