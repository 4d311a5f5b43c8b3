#pragma once
// The yardstick's receiving, as plain as it gets: a thread per stream that
// reads the stream from its socket (CFrameReader) and hands each picture's
// frame, on that same thread, to the caller, who decodes and shows it. Sound
// frames are read and passed over, as a viewer without a sound output does.
// What it costs beside decoding and showing from memory is the network's own
// share: the socket's wake-ups, reads and the loopback's TCP work.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "QVMX_FrameHead.h"

class CSocketFeeds {
public:
    // feed: the index of the stream in the list given to Start; frame and
    // length as the decoder takes them, valid during the call only.
    using OnPicture = std::function<void(size_t feed, const ORV_Decoder_Frame_t& frame, int32_t length)>;

    CSocketFeeds() = default;
    ~CSocketFeeds() { Stop(); }
    CSocketFeeds(const CSocketFeeds&) = delete;
    CSocketFeeds& operator=(const CSocketFeeds&) = delete;

    // Connects to a CPacedSender at port and reads each listed stream on a
    // thread of its own; false (and nothing started) when a connection
    // failed.
    bool Start(uint16_t port, const std::vector<uint8_t>& streams, OnPicture onPicture);
    // Ends every connection and joins its thread: no call of onPicture after.
    void Stop();

private:
    void Read(size_t feed, int s);

    OnPicture m_onPicture;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_threads;
};
