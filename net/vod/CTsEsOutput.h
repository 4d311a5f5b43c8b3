#pragma once
// The elementary-stream side of the demuxer: turns one complete PES packet
// into a frame of this system (a 44-byte header and its payload) and hands
// it to the frame callback.
//
// The header is the copy that this system's muxer puts into the PES
// extension, when the PES carries one; otherwise it is made from the PES
// time stamp (90 kHz, kept from the last PES that had one) and the stream
// type. A frame whose header announces another payload length than the PES
// holds is dropped.
#include <cstdint>
#include <functional>

#include "QVMX_FrameHead.h"

class CTsEsOutput {
public:
    // payload: inside the demuxer's PES buffer, valid during the call only;
    // the callback may change it in place (decryption).
    using FrameCallback = std::function<void(uint8_t* payload, uint32_t len, uint32_t pid, const QVMX_FrameHead_t& head)>;

    CTsEsOutput() = default;
    virtual ~CTsEsOutput() = default;

    void SetFrameCallback(FrameCallback callback) { m_callback = std::move(callback); }
    void OnPesFrame(uint8_t* pes, uint32_t len, uint32_t pid, uint8_t streamType);
    uint64_t LastPts() const { return m_qwLastPts; }

private:
    FrameCallback m_callback;
    uint64_t m_qwLastPts = 0;  // 90 kHz units
};
