#pragma once
// One live view or remote playback of a device: its play handle, its TCP
// stream connection and what its request asked for. The entry owns the
// connection and closes it when it is destroyed, so the socket lives as long
// as anyone (the receive thread included) still holds the entry.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "ORV_Net_SDK.h"
#include "stream/CPreProcChannel.h"

class CStreamEntry {
public:
    static constexpr uint8_t kLive = 1;
    static constexpr uint8_t kPlayBack = 2;
    static constexpr uint32_t kNormalSpeed = 64;

    CStreamEntry(uint32_t handle, uint8_t kind, uint8_t channel, int socket, std::shared_ptr<CPreProcChannel> pipe)
        : m_dwHandle(handle), m_byKind(kind), m_byChannel(channel), m_sock(socket), m_pipe(std::move(pipe)) {}
    ~CStreamEntry() {
        if (m_sock >= 0) close(m_sock);
    }
    CStreamEntry(const CStreamEntry&) = delete;
    CStreamEntry& operator=(const CStreamEntry&) = delete;

    uint32_t Handle() const { return m_dwHandle; }
    uint8_t Kind() const { return m_byKind; }
    uint8_t Channel() const { return m_byChannel; }
    int Socket() const { return m_sock; }
    const std::shared_ptr<CPreProcChannel>& Pipe() const { return m_pipe; }

    // Written once by the start, before the entry is shared.
    uint8_t abyHead[2] = {0, 0};      // live view: the request's head bytes
    uint32_t dwTransMode = 0;         // live view
    uint8_t byHighQuality = 0;        // playback
    QVMX_Time_t stStartTime{};        // playback
    QVMX_Time_t stStopTime{};         // playback
    uint32_t dwVolm = 0;              // playback

    // Playback speed value (a power of two, 64 = normal): changed by the
    // SLOW and FAST controls on the caller's thread.
    std::atomic<uint32_t> dwSpeed{kNormalSpeed};

    // The receive thread's own: the device closed the connection, so it is
    // no longer watched (the entry stays until it is stopped).
    bool bEnded = false;

private:
    const uint32_t m_dwHandle;
    const uint8_t m_byKind;
    const uint8_t m_byChannel;
    const int m_sock;
    const std::shared_ptr<CPreProcChannel> m_pipe;
};
