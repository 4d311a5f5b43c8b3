#include "stream/CMediaFrame.h"

#include <cstring>
#include <new>
#include <utility>

CMediaFrame::CMediaFrame(CMediaFrame&& other) noexcept
    : m_record(other.m_record), m_payload(std::move(other.m_payload)), m_dwBufferSize(other.m_dwBufferSize) {
    other.m_record.pPayload = nullptr;
    other.m_dwBufferSize = 0;
}

CMediaFrame& CMediaFrame::operator=(CMediaFrame&& other) noexcept {
    if (this == &other) return *this;
    m_record = other.m_record;
    m_payload = std::move(other.m_payload);
    m_dwBufferSize = other.m_dwBufferSize;
    other.m_record.pPayload = nullptr;
    other.m_dwBufferSize = 0;
    return *this;
}

bool CMediaFrame::Allocate(const QVMX_FrameHead_t& head) {
    const uint64_t len = head.dwPayloadLen;
    const bool audio = head.byFrameType == QVMX_FRAME_AUDIO;
    const uint64_t size = audio ? len + 1 : (len + 32) & ~static_cast<uint64_t>(15);
    try {
        m_payload = std::make_unique_for_overwrite<uint8_t[]>(size);
    } catch (const std::bad_alloc&) {
        m_payload.reset();
        m_record = ORV_Decoder_Frame_t{};
        m_dwBufferSize = 0;
        return false;
    }
    // Only the padding needs clearing: the payload is copied over the rest.
    // The audio byte too: no byte of a buffer handed on is left unwritten.
    std::memset(m_payload.get() + len, 0, size - len);
    m_record.stFrameHead = head;
    m_record.pPayload = m_payload.get();
    m_dwBufferSize = size;
    return true;
}
