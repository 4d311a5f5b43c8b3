#pragma once
// A device's streams as a plain sender sends them, in a process of its own
// as the device is, for the yardsticks that read them from a socket. Each
// connection names one of the streams with its first byte and is sent that
// stream's frames in a loop: a picture every 1/25 s and the sound frames
// that follow it in the stream at once after it, each frame in one send as
// the device sends them, numbered afresh and stamped with the wall clock
// (µs since 1970) at its picture's send.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrameStream.h"

class CPacedSender {
public:
    explicit CPacedSender(std::vector<FrameStream> streams);
    ~CPacedSender();  // ends every connection and joins its thread
    CPacedSender(const CPacedSender&) = delete;
    CPacedSender& operator=(const CPacedSender&) = delete;

    // Listens on 127.0.0.1 at a port the kernel picks: the port, 0 on failure.
    uint16_t Listen();
    // Serves connections, a thread each, until stopFd reads (its writer
    // closed it); with -1 until the process ends.
    void Serve(int stopFd);

private:
    void Send(int s, const FrameStream& stream);
    void StopAll();

    const std::vector<FrameStream> m_streams;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;  // guards m_sockets and m_threads
    std::vector<int> m_sockets;
    std::vector<std::thread> m_threads;
};

// The sender's program: the files of frames named, the first as stream 0;
// prints its port on a line of standard output, then serves until standard
// input closes (untilStdinCloses) or the process is ended. Exit status.
int RunPacedSender(const std::vector<std::string>& files, bool untilStdinCloses);

// Connects to a sender on 127.0.0.1 and names the stream: the socket, or -1.
int ConnectToStream(uint16_t port, uint8_t stream);
