/*
 * Keeps one CTsMuxChannel per stream key behind a single lock. Before handing a frame to its key's
 * channel, it turns the frame's microsecond time into the shared 45 kHz clock.
 */
#include "recfile/CTsMuxManage.h"

#include <new>

#include "CDebugLog.h"

CTsMuxManage& CTsMuxManage::Instance() {
    static CTsMuxManage muxer;
    return muxer;
}

uint32_t CTsMuxManage::ClockValue(uint64_t timeUs) {
    const auto ms = static_cast<int32_t>(static_cast<uint32_t>(timeUs / 1000));
    // 2,000,000 us gives 2000 ms, which halves to 1000 and becomes 90000 ticks (2 s at 45 kHz).
    // Frames earlier than the base wrap to large values through the unsigned subtraction.
    const uint32_t t = static_cast<uint32_t>(ms >> 1) * 90u;
    if (m_dwClockBase == 0) m_dwClockBase = t;
    return t - m_dwClockBase;
}

bool CTsMuxManage::Mux(uint32_t key, uint32_t slot, const ORV_Decoder_Frame_t* frame, uint32_t len, bool withTables,
                       std::vector<uint8_t>* out) {
    // The private slot has no PID: nothing can be muxed into it.
    if (frame == nullptr || len == 0 || out == nullptr || slot >= CTsMuxChannel::kSlotPrivate) return false;
    if (frame->pPayload == nullptr || frame->stFrameHead.dwPayloadLen == 0) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // operator[] inserts an empty entry for a new key. The entry is erased if the context cannot
    // be made, so no null channel stays in the map.
    auto& channel = m_channels[key];
    if (!channel) {
        try {
            channel = std::make_unique<CTsMuxChannel>(key);
        } catch (const std::bad_alloc&) {
            m_channels.erase(key);
            g_DebugLog.Trace("[ERROR][%d]no memory for a muxer context\n", static_cast<int>(key));
            return false;
        }
    }
    const uint32_t clock = ClockValue(frame->stFrameHead.qwTimeStamp);
    return channel->Mux(slot, *frame, clock, withTables, *out);
}

void CTsMuxManage::FrameToTs(uint32_t key, int slot, const ORV_Decoder_Frame_t& frame, uint32_t len, bool withTables,
                             std::vector<uint8_t>* out) {
    // Negative slots are dropped here, and the muxer's result is not passed on.
    if (slot < 0) return;
    Mux(key, static_cast<uint32_t>(slot), &frame, len, withTables, out);
}

void CTsMuxManage::Forget(uint32_t key) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_channels.erase(key);
}

void CTsMuxManage::Release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_channels.clear();
}

size_t CTsMuxManage::ChannelCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_channels.size();
}
