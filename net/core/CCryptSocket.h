#pragma once
// One encrypted frame of the device protocol on a socket:
//   u16 magic 0x5449, u32 body length (4 + P), u32 plain length L,
//   P bytes: the message zero-padded to whole 16-byte blocks, AES-128 ECB.
// An object serves one send or one receive on the calling thread; it owns
// its key schedules and frame buffer and wipes both when it ends.
#include <cstdint>
#include <vector>

#include "core/Aes.h"
#include "core/CDeviceKey.h"
#include "WaitBounds.h"

class CCryptSocket {
public:
    static constexpr uint16_t kMagic = 0x5449;
    static constexpr int kFrameHeadLen = 10;
    static constexpr int kRecvHeadLen = 6;
    static constexpr uint32_t kPartWaitMs = WaitBounds::Ms(WaitBounds::kFramePartWait);

    explicit CCryptSocket(const DeviceKey_t& key);
    virtual ~CCryptSocket();
    CCryptSocket(const CCryptSocket&) = delete;
    CCryptSocket& operator=(const CCryptSocket&) = delete;

    // Sends data as one frame. len on success; 0 for a null buffer, len < 1
    // or no socket; the negative result of the failing send otherwise.
    int Send(int s, const uint8_t* data, int len, int flags);

    // Receives one frame and writes its plain message (at most cap bytes)
    // to buf. Returns L on success; 0 when the frame is refused (wrong
    // magic, a body length of 0, a body longer than cap + 20, a plain length
    // larger than the body or than cap) or a part of it does not come
    // within kPartWaitMs (scaled in tests); negative when the connection
    // fails or the peer has closed it.
    int Recv(int s, uint8_t* buf, int cap, int flags);

    // The frame Send would write for data (empty for len < 1).
    std::vector<uint8_t> BuildFrame(const uint8_t* data, int len);
    // Opens a received body (plain length + cipher text); the result is as
    // for Recv.
    int OpenBody(const uint8_t* body, uint32_t bodyLen, uint8_t* buf, int cap);

private:
    // Reads exactly n bytes, waiting for each part: n, 0 on a time-out,
    // negative on failure or close.
    static int ReadFull(int s, uint8_t* out, int n, int flags);

    AesKey_t m_encKey;
    AesKey_t m_decKey;
    std::vector<uint8_t> m_frame;  // holds plain and cipher bytes; wiped at the end
};
