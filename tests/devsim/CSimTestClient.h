#pragma once
// A bare protocol client for the simulator's own tests: one blocking TCP
// connection to 127.0.0.1 with poll-bounded reads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CDeviceSimulator.h"
#include "CSimCrypt.h"
#include "SimFrameHead.h"

class CSimTestClient {
public:
    CSimTestClient(const std::string& key, uint16_t port);
    ~CSimTestClient();
    CSimTestClient(const CSimTestClient&) = delete;
    CSimTestClient& operator=(const CSimTestClient&) = delete;

    bool Connected() const { return m_fd >= 0; }
    bool SendRaw(const std::vector<uint8_t>& bytes);
    bool Send(const devsim::SimMessage& msg);
    // A request carrying the given credentials.
    bool Request(uint16_t cmd, const std::string& user, const std::string& password,
                 const std::vector<uint8_t>& data = {}, uint8_t channel = 0, uint8_t flag = 0);

    // Exactly n bytes within timeoutMs, or fewer when the time ran out or
    // the connection ended.
    std::vector<uint8_t> RecvRaw(size_t n, int timeoutMs);
    std::optional<devsim::SimMessage> Recv(int timeoutMs);
    // One media frame: its 44-byte header and its payload.
    struct Frame {
        devsim::SimFrameHead head;
        std::vector<uint8_t> payload;
    };
    std::optional<Frame> RecvFrame(int timeoutMs);
    // The answer of a log search this connection sent: each entry's 81
    // fixed bytes (time, type, channel, user, address) and text, and each
    // packet's data size. nullopt when no marked last packet came, or a
    // packet held anything but whole entries.
    struct LogAnswer {
        std::vector<std::vector<uint8_t>> heads;
        std::vector<std::string> texts;
        std::vector<size_t> packets;
    };
    std::optional<LogAnswer> RecvLogAnswer(int timeoutMs);
    // True when the peer closed (EOF or reset) within timeoutMs.
    bool WaitClosed(int timeoutMs);
    // Ends the connection with a reset (RST), as a client that dies does.
    void Abort();

private:
    devsim::CSimCrypt m_crypt;
    int m_fd = -1;
};
