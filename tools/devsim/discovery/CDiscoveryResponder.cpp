/*
 * Answers multicast discovery searches for a list of simulated devices and logs every datagram
 * that reaches the request port. Start opens a request socket joined to the request group, a reply
 * socket bound to the source address, and an eventfd, then runs Listen on its own thread. Listen
 * passes each datagram to OnRequest, which logs it under m_lock, copies the devices for a valid
 * search, and sends their replies outside the lock. InfoReply and StatusReply build the payloads,
 * and Frame checksums them and applies the device's fault. Stop wakes the thread, joins it, then
 * closes the descriptors.
 */
#include "CDiscoveryResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// The head is 22 bytes, little-endian: u32 checksum, the flag twice, u16 command, u32 device type,
// u32 payload length.
constexpr size_t kHeadSize = 22;
constexpr uint32_t kFlag = 0x00010001;
constexpr uint16_t kCmdSearch = 1;
constexpr uint16_t kCmdInfo = 2;
constexpr uint16_t kCmdStatus = 4;
// A status payload is the MAC text in 18 bytes followed by one byte.
constexpr size_t kStatusPayload = 19;

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
// A text in a fixed field, cut so that a NUL always ends it.
void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t field) {
    // At most field - 1 bytes are copied; the rest of the field keeps the zeros the payload was
    // filled with, so a NUL always ends the text inside its field. A field of 18 takes a
    // 17-character MAC in full.
    std::copy_n(text.begin(), std::min(text.size(), field - 1), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// Head and payload as one datagram, with the device's fault applied.
std::vector<uint8_t> Frame(uint16_t cmd, const CDiscoveryResponder::Device& device, std::vector<uint8_t> payload) {
    using Fault = CDiscoveryResponder::Fault;
    // Checksum gives 16 bits, so the upper half of the 32-bit field is zero unless kCrcHighHalf
    // sets it. The checksum covers only the payload and is taken before any fault changes the
    // length or cuts the datagram.
    uint32_t crc = CDiscoveryResponder::Checksum(payload.data(), payload.size());
    uint32_t length = static_cast<uint32_t>(payload.size());
    switch (device.eFault) {
        case Fault::kBadCrc: crc ^= 0x0001; break;
        case Fault::kCrcHighHalf: crc |= 0x00010000; break;
        case Fault::kNegativeLength: length = 0xFFFFFFFFu; break;
        default: break;
    }
    std::vector<uint8_t> out(kHeadSize + payload.size(), 0);
    Put32(out, 0, crc);
    Put32(out, 4, kFlag);
    Put32(out, 8, kFlag);
    Put16(out, 12, cmd);
    Put32(out, 14, static_cast<uint32_t>(device.iType));
    Put32(out, 18, length);
    std::copy(payload.begin(), payload.end(), out.begin() + kHeadSize);
    // Drops the last 10 bytes while the length field still states the full payload: a 212-byte
    // recorder payload gives 234 bytes, cut to 224. A datagram too short for that keeps only its
    // head.
    if (device.eFault == Fault::kTruncated) out.resize(out.size() >= kHeadSize + 10 ? out.size() - 10 : kHeadSize);
    return out;
}

std::string AddrText(const in_addr& addr) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, text, sizeof(text));
    return text;
}

}  // namespace

CDiscoveryResponder::CDiscoveryResponder(Config config)
    : m_config(std::move(config)), m_wReplyPort(m_config.wReplyPort) {}

CDiscoveryResponder::~CDiscoveryResponder() { Stop(); }

// A table-driven reflected 16-bit CRC with polynomial 0xA001, start value 0xFFFF and no final
// inversion. The table is built once, on the first call, as a function-local static.
uint16_t CDiscoveryResponder::Checksum(const uint8_t* data, size_t size) {
    static const auto table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned n = 0; n < 256; ++n) {
            uint16_t c = static_cast<uint16_t>(n);
            for (int k = 0; k < 8; ++k) c = static_cast<uint16_t>((c >> 1) ^ ((c & 1) ? 0xA001 : 0));
            t[n] = c;
        }
        return t;
    }();
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

// Unknown types get the bare 132 bytes that all types share, with nothing after the hardware
// version.
size_t CDiscoveryResponder::PayloadSize(int32_t iType) {
    switch (iType) {
        case kIpcam: return 175;
        case kHdDecoder: return 133;
        case kDvr: return 212;
        default: return 132;
    }
}

std::vector<uint8_t> CDiscoveryResponder::InfoReply(const Device& device) {
    if (device.eFault == Fault::kSilent) return {};
    // Payload layout: MAC at 0 (18 bytes), IP at 18 (16), the opaque 32 bytes at 34, u16 port at
    // 66, software version at 68 (32), hardware version at 100 (32), then the type's own part from
    // 132.
    std::vector<uint8_t> payload(PayloadSize(device.iType), 0);
    PutText(payload, 0, device.strMac, 18);
    PutText(payload, 18, device.strIp, 16);
    std::copy(device.netInfo.begin(), device.netInfo.end(), payload.begin() + 34);
    Put16(payload, 66, device.wPort);
    PutText(payload, 68, device.strSoftVersion, 32);
    PutText(payload, 100, device.strHardVersion, 32);
    // A recorder's own part is its name (32) and serial (48), which end exactly at byte 212.
    if (device.iType == kDvr) {
        PutText(payload, 132, device.strName, 32);
        PutText(payload, 164, device.strSerial, 48);
    } else {
        // typeTail is cut to the space the type leaves after byte 132: 43 for a camera, 1 for a
        // decoder, 0 otherwise. A shorter tail leaves zeros.
        size_t n = std::min(payload.size() - 132, device.typeTail.size());
        std::copy_n(device.typeTail.begin(), n, payload.begin() + 132);
    }
    // Drops the last byte whatever the type. This happens before the checksum and length are
    // taken, so the reply is consistent with itself but one byte short.
    if (device.eFault == Fault::kShortDvr) payload.pop_back();
    return Frame(kCmdInfo, device, std::move(payload));
}

std::vector<uint8_t> CDiscoveryResponder::StatusReply(const Device& device) {
    if (device.eFault == Fault::kSilent) return {};
    std::vector<uint8_t> payload(kStatusPayload, 0);
    PutText(payload, 0, device.strMac, 18);
    payload[18] = 1;
    return Frame(kCmdStatus, device, std::move(payload));
}

// Only a bare 22-byte head counts: zero checksum and length, the flag in both places, command 1
// and type 0. Any extra byte or other field value makes the datagram invalid, though OnRequest
// still logs it.
bool CDiscoveryResponder::IsSearchRequest(const uint8_t* data, size_t size) {
    if (size != kHeadSize) return false;
    uint16_t cmd = static_cast<uint16_t>(data[12] | data[13] << 8);
    return Get32(data) == 0 && Get32(data + 4) == kFlag && Get32(data + 8) == kFlag && cmd == kCmdSearch &&
           Get32(data + 14) == 0 && Get32(data + 18) == 0;
}

bool CDiscoveryResponder::Start(std::string* why) {
    // Each failure records the reason while errno is still fresh. It then closes whatever was
    // already opened through Stop, so a later Start begins again from -1 descriptors.
    auto fail = [&](const char* what) {
        if (why != nullptr) *why = std::string(what) + ": " + std::strerror(errno);
        Stop();
        return false;
    };
    // A second Start while the thread runs changes nothing and reports success.
    if (m_thread.joinable()) return true;

    m_requestFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    m_replyFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_requestFd < 0 || m_replyFd < 0 || m_wakeFd < 0) return fail("socket");

    // Several devices of one host may listen on the request port together.
    int on = 1;
    int off = 0;
    setsockopt(m_requestFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(m_config.wRequestPort);
    if (bind(m_requestFd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) return fail("bind");
    ip_mreq mreq{};
    if (inet_pton(AF_INET, m_config.strRequestGroup.c_str(), &mreq.imr_multiaddr) != 1) return fail("group");
    // With IP_MULTICAST_ALL off, datagrams of groups joined by other sockets on this host stay out
    // of this socket. IP_PKTINFO supplies each datagram's destination address, which OnRequest
    // compares with the request group. The zeroed interface leaves the choice of interface to the
    // kernel.
    if (setsockopt(m_requestFd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof(off)) != 0 ||
        setsockopt(m_requestFd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) != 0 ||
        setsockopt(m_requestFd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on)) != 0)
        return fail("request socket options");

    sockaddr_in source{};
    source.sin_family = AF_INET;
    // Binding to the source address with port 0 fixes the address replies come from and lets the
    // kernel choose the sending port.
    if (inet_pton(AF_INET, m_config.strSourceAddr.c_str(), &source.sin_addr) != 1 ||
        bind(m_replyFd, reinterpret_cast<sockaddr*>(&source), sizeof(source)) != 0)
        return fail("reply source address");
    int ttl = 1;
    // Loopback on lets listeners on this host, the client included, receive the replies. A TTL of
    // 1 keeps them from being routed beyond the local network.
    if (setsockopt(m_replyFd, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof(on)) != 0 ||
        setsockopt(m_replyFd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl)) != 0)
        return fail("reply socket options");

    // std::thread throws std::system_error when no thread can be created; fail then closes the
    // sockets.
    try {
        m_thread = std::thread([this] { Listen(); });
    } catch (const std::system_error&) {
        return fail("thread");
    }
    return true;
}

void CDiscoveryResponder::Stop() {
    if (m_thread.joinable()) {
        uint64_t one = 1;
        // The eventfd write makes Listen's poll return, and it is retried only when a signal
        // interrupts it. The join must come before the closes below so that Listen never polls a
        // closed or reused descriptor.
        while (write(m_wakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    // Resetting to -1 means a second Stop, such as the destructor's after an explicit call, closes
    // nothing twice.
    for (int* fd : {&m_requestFd, &m_replyFd, &m_wakeFd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void CDiscoveryResponder::Listen() {
    pollfd fds[2] = {{m_requestFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        // The wait has no time limit. The wake descriptor is the intended way out; a poll error
        // other than EINTR also ends the thread, without a report.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The eventfd is never read, so once written it stays readable. The thread leaves even
        // while a datagram is waiting.
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;

        uint8_t data[2048];
        alignas(cmsghdr) char control[256];
        sockaddr_in from{};
        iovec iov{data, sizeof(data)};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof(from);
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        // MSG_DONTWAIT keeps a read with nothing queued from blocking, where the wake descriptor
        // could no longer end the loop. A failed read is dropped.
        ssize_t got = recvmsg(m_requestFd, &msg, MSG_DONTWAIT);
        if (got < 0) continue;
        std::string dst;
        // The destination address comes from the IP_PKTINFO message. Without one, dst stays empty
        // and the request cannot be valid.
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof(info));
            dst = AddrText(info.ipi_addr);
        }
        Request request;
        request.bytes.assign(data, data + got);
        request.strDst = dst;
        // The destination port is the configured one, not read from the packet, because the socket
        // is bound to that port.
        request.wDstPort = m_config.wRequestPort;
        request.strSender = AddrText(from.sin_addr);
        request.wSenderPort = ntohs(from.sin_port);
        request.tArrived = std::chrono::steady_clock::now();
        OnRequest(std::move(request));
    }
}

void CDiscoveryResponder::OnRequest(Request request) {
    // Valid means a well-formed search sent to the request group itself. The same bytes sent
    // straight to the host's address are logged but not answered.
    request.bValid =
        IsSearchRequest(request.bytes.data(), request.bytes.size()) && request.strDst == m_config.strRequestGroup;
    std::vector<Device> devices;
    {
        // The request is logged and the devices are copied under one lock, so the answer uses the
        // devices as they stood when the request was counted.
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(request);
        if (request.bValid) {
            ++m_nValidRequests;
            devices = m_devices;
        }
    }
    // The notify comes after the lock is released, and WaitForValidRequests rechecks the count
    // under the lock. Answering outside the lock keeps the socket sends from holding up the
    // setters and getters.
    m_requestCame.notify_all();
    if (request.bValid) Answer(devices);
}

void CDiscoveryResponder::AnswerAll() {
    std::vector<Device> devices;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        devices = m_devices;
    }
    Answer(devices);
}

void CDiscoveryResponder::Answer(const std::vector<Device>& devices) {
    // Devices answer in the order they were added. Each information reply is followed by its
    // status reply when bStatusReply is set.
    for (const Device& device : devices) {
        SendRaw(InfoReply(device));
        if (device.bStatusReply) SendRaw(StatusReply(device));
    }
}

bool CDiscoveryResponder::SendRaw(const std::vector<uint8_t>& bytes) {
    // A silent device's empty reply sends nothing, and nothing goes out before Start or after
    // Stop.
    if (bytes.empty() || m_replyFd < 0) return false;
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The port is read under the lock because SetReplyPort may change it from another thread;
        // the address comes from the constant config.
        dst.sin_port = htons(m_wReplyPort);
    }
    inet_pton(AF_INET, m_config.strReplyGroup.c_str(), &dst.sin_addr);
    for (;;) {
        ssize_t sent = sendto(m_replyFd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&dst),
                              sizeof(dst));
        // Returns true only when the whole datagram went out. EINTR retries the send; any other
        // error returns false.
        if (sent >= 0) return static_cast<size_t>(sent) == bytes.size();
        if (errno != EINTR) return false;
    }
}

size_t CDiscoveryResponder::AddDevice(const Device& device) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_devices.push_back(device);
    // The returned index stays valid for SetDevice and SetFault because devices are never removed.
    return m_devices.size() - 1;
}

void CDiscoveryResponder::SetDevice(size_t index, const Device& device) {
    std::lock_guard<std::mutex> guard(m_lock);
    // An index that AddDevice never returned is ignored without a report.
    if (index < m_devices.size()) m_devices[index] = device;
}

void CDiscoveryResponder::SetFault(size_t index, Fault fault) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (index < m_devices.size()) m_devices[index].eFault = fault;
}

void CDiscoveryResponder::SetReplyPort(uint16_t port) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_wReplyPort = port;
}

std::vector<CDiscoveryResponder::Request> CDiscoveryResponder::GetRequests() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

size_t CDiscoveryResponder::GetValidRequestCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nValidRequests;
}

// count is a total since construction, not since the call: waiting for 1 after one valid request
// has already come returns true at once. The predicate is checked under m_lock before any wait, so
// a notify that came before the call is not lost.
bool CDiscoveryResponder::WaitForValidRequests(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_requestCame.wait_for(lock, timeout, [&] { return m_nValidRequests >= count; });
}
