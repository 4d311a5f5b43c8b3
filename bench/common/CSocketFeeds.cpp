/*
 * Start connects one socket per listed stream, then starts one Read thread per socket. Each thread
 * runs a CFrameReader, skips sound frames and hands each picture to the callback. Stop shuts,
 * joins and closes.
 */
#include "CSocketFeeds.h"

#include <sys/socket.h>
#include <unistd.h>

#include "CFrameReader.h"
#include "CPacedSender.h"

bool CSocketFeeds::Start(uint16_t port, const std::vector<uint8_t>& streams, OnPicture onPicture) {
    // Running threads call m_onPicture, so they are stopped before it is replaced.
    Stop();
    m_onPicture = std::move(onPicture);
    for (const uint8_t stream : streams) {
        const int s = ConnectToStream(port, stream);
        if (s < 0) {
            for (int open : m_sockets) close(open);
            m_sockets.clear();
            return false;
        }
        m_sockets.push_back(s);
    }
    // Threads start only after every connection succeeded, so a failure leaves nothing running.
    for (size_t i = 0; i < m_sockets.size(); ++i) m_threads.emplace_back(&CSocketFeeds::Read, this, i, m_sockets[i]);
    return true;
}

// A read blocked on its socket ends with the shutdown.
void CSocketFeeds::Stop() {
    for (int s : m_sockets) shutdown(s, SHUT_RDWR);
    for (auto& t : m_threads) t.join();
    for (int s : m_sockets) close(s);
    m_threads.clear();
    m_sockets.clear();
}

void CSocketFeeds::Read(size_t feed, int s) {
    CFrameReader reader(s);
    while (const QVMX_FrameHead_t* head = reader.Next()) {
        if (head->byFrameType == QVMX_FRAME_AUDIO) continue;
        ORV_Decoder_Frame_t frame{};
        frame.stFrameHead = *head;
        // The payload points into the reader's buffer and is valid only until the next Next. The
        // length passed counts the head as well.
        frame.pPayload = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(head) + QVMX_FRAMEHEAD_SIZE);
        m_onPicture(feed, frame, static_cast<int32_t>(CFrameReader::Length(*head)));
    }
}
