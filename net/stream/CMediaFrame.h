#pragma once
// One frame on its way through the pipeline: the record handed to the
// decoder library (header plus payload pointer) and the payload buffer that
// the record points at, owned here. Moving a frame moves the buffer; the
// record of a moved-from frame points at nothing.
#include <cstdint>
#include <memory>

#include "QVMX_FrameHead.h"

class CMediaFrame {
public:
    CMediaFrame() = default;
    ~CMediaFrame() = default;
    CMediaFrame(CMediaFrame&& other) noexcept;
    CMediaFrame& operator=(CMediaFrame&& other) noexcept;
    CMediaFrame(const CMediaFrame&) = delete;
    CMediaFrame& operator=(const CMediaFrame&) = delete;

    // Takes the header and allocates the payload buffer for it: an audio
    // payload of n bytes gets n + 1 bytes, any other (n + 32) rounded down
    // to a multiple of 16, so that a video payload is followed by 17 to 32
    // zero bytes that the decoder may read (the audio byte is zero too).
    // False when it cannot be had.
    bool Allocate(const QVMX_FrameHead_t& head);

    const ORV_Decoder_Frame_t& Record() const { return m_record; }
    const QVMX_FrameHead_t& Head() const { return m_record.stFrameHead; }
    uint8_t* Payload() { return m_payload.get(); }
    const uint8_t* Payload() const { return m_payload.get(); }
    uint32_t PayloadLen() const { return m_record.stFrameHead.dwPayloadLen; }
    // 44 + payload: the length handed along with the record.
    uint32_t FrameLen() const { return QVMX_FRAMEHEAD_SIZE + PayloadLen(); }
    size_t BufferSize() const { return m_dwBufferSize; }
    bool Empty() const { return !m_payload; }

private:
    ORV_Decoder_Frame_t m_record{};
    std::unique_ptr<uint8_t[]> m_payload;
    size_t m_dwBufferSize = 0;
};
