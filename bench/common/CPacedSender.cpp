/*
 * Listen opens a loopback listener, and Serve accepts connections, reads each one's stream index
 * byte and starts a Send thread for it. StopAll sets m_stop, shuts every socket, joins the threads
 * and closes the sockets; it runs when Serve ends and again in the destructor. m_streams is const
 * after construction, so Send threads read it without a lock.
 */
#include "CPacedSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>


namespace {

using namespace std::chrono;

// One picture every 40 ms gives 25 pictures a second.
constexpr auto kInterval = milliseconds(40);
// A sender that fell this far behind (a stopped process, a blocked send)
// paces anew from now, as the device does, instead of sending a burst.
constexpr auto kMaxLag = milliseconds(500);

uint64_t WallUs() {
    return static_cast<uint64_t>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

bool SendAll(int s, const uint8_t* data, size_t len) {
    while (len > 0) {
        const ssize_t n = send(s, data, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// Every frame that is not sound counts as a picture, and only pictures set the pace.
bool IsPicture(const std::vector<uint8_t>& frame) { return frame[3] != QVMX_FRAME_AUDIO; }

}  // namespace

CPacedSender::CPacedSender(std::vector<FrameStream> streams) : m_streams(std::move(streams)) {}

CPacedSender::~CPacedSender() {
    StopAll();
    if (m_listener >= 0) close(m_listener);
}

uint16_t CPacedSender::Listen() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t size = sizeof(addr);
    // Port 0 lets the kernel choose, and getsockname reads back the port it picked.
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(m_listener, 64) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

void CPacedSender::Serve(int stopFd) {
    for (;;) {
        // Serve is given 0 (standard input), which reads as soon as its writer closes it.
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {m_listener, POLLIN, 0}};  // poll skips a stopFd of -1
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        // Any event on stopFd, a hangup included, ends serving.
        if (fds[0].revents != 0) break;
        if (fds[1].revents == 0) continue;
        const int s = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0) continue;
        uint8_t which = 0;
        // An index past the list or an empty stream is refused, since Send takes i modulo the
        // stream's size.
        if (recv(s, &which, 1, MSG_WAITALL) != 1 || which >= m_streams.size() || m_streams[which].empty()) {
            close(s);
            continue;
        }
        // The lock keeps these vectors consistent with a StopAll running on another thread.
        std::lock_guard<std::mutex> guard(m_lock);
        m_sockets.push_back(s);
        // The reference stays valid for the thread's life because m_streams never changes.
        m_threads.emplace_back(&CPacedSender::Send, this, s, std::cref(m_streams[which]));
    }
    StopAll();
}

void CPacedSender::Send(int s, const FrameStream& stream) {
    auto next = steady_clock::now();
    // byFrameNo is one byte, so numbers go 1 to 255 and then wrap to 0.
    uint8_t number = 1;
    uint64_t stamp = WallUs();
    std::vector<uint8_t> frame;
    for (size_t i = 0; !m_stop; ++i) {
        const std::vector<uint8_t>& source = stream[i % stream.size()];
        if (IsPicture(source)) {
            // The first picture goes at once. Each later picture waits one interval past the
            // previous deadline, and the sound frames after it go straight away with the same
            // stamp.
            if (i > 0) {
                next += kInterval;
                const auto now = steady_clock::now();
                // With a deadline 600 ms in the past, next becomes now, so sleep_until returns at
                // once and pacing restarts instead of sending about 15 pictures back to back.
                if (now - next > kMaxLag) next = now;
                std::this_thread::sleep_until(next);
            }
            stamp = WallUs();
        }
        // The frame is copied so the shared stream stays unchanged while its head gets this
        // connection's number and stamp.
        frame.assign(source.begin(), source.end());
        auto* head = reinterpret_cast<QVMX_FrameHead_t*>(frame.data());
        head->byFrameNo = number++;
        head->qwTimeStamp = stamp;
        // A failed send, from the peer closing or from StopAll's shutdown, ends the thread.
        if (!SendAll(s, frame.data(), frame.size())) break;
    }
}

// A send blocked on a full socket ends with the shutdown; a stream between
// pictures sees the flag within one interval.
void CPacedSender::StopAll() {
    m_stop = true;
    std::lock_guard<std::mutex> guard(m_lock);
    // Sockets are shut before the join to wake blocked sends, and closed only after it, so no
    // thread sends on a descriptor that has been reused.
    for (int s : m_sockets) shutdown(s, SHUT_RDWR);
    for (auto& t : m_threads) t.join();
    for (int s : m_sockets) close(s);
    m_threads.clear();
    m_sockets.clear();
}

int RunPacedSender(const std::vector<std::string>& files, bool untilStdinCloses) {
    std::vector<FrameStream> streams;
    for (const auto& file : files) streams.push_back(ReadFrameStream(file));
    CPacedSender sender(std::move(streams));
    const uint16_t port = sender.Listen();
    if (port == 0) return 1;
    // The flush lets a parent reading the pipe get the port before Serve blocks.
    std::printf("%u\n", port);
    std::fflush(stdout);
    sender.Serve(untilStdinCloses ? 0 : -1);
    return 0;
}

int ConnectToStream(uint16_t port, uint8_t stream) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    const sockaddr_in addr = Loopback(port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
        send(s, &stream, 1, MSG_NOSIGNAL) != 1) {
        close(s);
        return -1;
    }
    return s;
}
