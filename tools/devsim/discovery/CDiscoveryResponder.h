#pragma once
// The simulator's discovery side: a set of devices (cameras, HD decoders,
// recorders) that answer the client's multicast search requests with their
// information and status replies, written from the protocol's tables on
// their own. Each device can be told to answer wrongly, or not at all, so
// that tests see how the client copes.
//
// Life cycle: construct, add devices, Start; change devices and faults at
// any time from any thread; Stop (or the destructor) wakes and joins the
// listening thread before its sockets close. Run it only inside a private
// network namespace: its replies are multicast.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CDiscoveryResponder {
public:
    enum DevType : int32_t { kIpcam = 1, kHdDecoder = 2, kDvr = 3 };

    // How a device answers.
    enum class Fault {
        kNone,
        kBadCrc,          // low half of the checksum wrong
        kCrcHighHalf,     // checksum right, upper half of the field non-zero
        kShortDvr,        // a recorder payload of 211 bytes instead of 212
        kNegativeLength,  // length field -1, payload attached as usual
        kTruncated,       // the datagram ends 10 bytes before its stated payload
        kSilent,          // no answer at all
    };

    struct Device {
        int32_t iType = kDvr;
        std::string strMac;
        std::string strIp;
        uint16_t wPort = 0;
        std::array<uint8_t, 32> netInfo{};  // the 32 bytes a client does not interpret
        std::string strSoftVersion;
        std::string strHardVersion;
        std::string strName;                // recorders only
        std::string strSerial;              // recorders only
        std::vector<uint8_t> typeTail;      // cameras (43 bytes) and decoders (1 byte), zero-padded or cut
        Fault eFault = Fault::kNone;
        bool bStatusReply = true;           // send a status reply after the information
    };

    struct Config {
        std::string strRequestGroup = "239.1.1.255";
        uint16_t wRequestPort = 51168;
        std::string strReplyGroup = "239.1.2.255";
        uint16_t wReplyPort = 51167;
        std::string strSourceAddr = "127.0.0.1";  // the address replies come from
    };

    // One datagram that reached the request port.
    struct Request {
        std::vector<uint8_t> bytes;
        std::string strDst;    // destination address (from the packet info)
        uint16_t wDstPort = 0;
        std::string strSender;
        uint16_t wSenderPort = 0;
        std::chrono::steady_clock::time_point tArrived;
        bool bValid = false;   // a well-formed search request to the request group
    };

    CDiscoveryResponder() : CDiscoveryResponder(Config()) {}
    explicit CDiscoveryResponder(Config config);
    ~CDiscoveryResponder();
    CDiscoveryResponder(const CDiscoveryResponder&) = delete;
    CDiscoveryResponder& operator=(const CDiscoveryResponder&) = delete;

    // Opens the sockets and starts listening; false (with the reason in
    // *why) when a socket cannot be set up.
    bool Start(std::string* why = nullptr);
    void Stop();

    size_t AddDevice(const Device& device);
    void SetDevice(size_t index, const Device& device);
    void SetFault(size_t index, Fault fault);
    void SetReplyPort(uint16_t port);

    // Answers for every device now, as if a request had come.
    void AnswerAll();
    // Sends any bytes to the reply group and port.
    bool SendRaw(const std::vector<uint8_t>& bytes);

    std::vector<Request> GetRequests() const;
    size_t GetValidRequestCount() const;
    // Waits until `count` valid requests have come in all; false on time-out.
    bool WaitForValidRequests(size_t count, std::chrono::milliseconds timeout);

    // The replies of one device as they go on the wire (faults applied;
    // empty for a silent device).
    static std::vector<uint8_t> InfoReply(const Device& device);
    static std::vector<uint8_t> StatusReply(const Device& device);
    static uint16_t Checksum(const uint8_t* data, size_t size);
    static size_t PayloadSize(int32_t iType);

private:
    void Listen();
    void OnRequest(Request request);
    void Answer(const std::vector<Device>& devices);
    static bool IsSearchRequest(const uint8_t* data, size_t size);

    const Config m_config;

    // Opened by Start, closed by Stop after the thread has been joined.
    int m_requestFd = -1;
    int m_replyFd = -1;
    int m_wakeFd = -1;
    std::thread m_thread;

    // m_lock guards the devices, the reply port and the requests.
    mutable std::mutex m_lock;
    std::condition_variable m_requestCame;
    std::vector<Device> m_devices;
    uint16_t m_wReplyPort;
    std::vector<Request> m_requests;
    size_t m_nValidRequests = 0;
};
