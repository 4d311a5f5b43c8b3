/*
 * Keeps one fixed-size image per channel, each unloaded until a read is stored. Read runs the
 * library call off the GUI thread and returns the raw bytes. Store accepts them on the GUI thread,
 * and only for a channel that is still unread. Record unpacks a loaded image into one shared
 * member.
 */
#include "CVideoSizeCache.h"

#include "NetGate.h"

void CVideoSizeCache::Reset(int nChannels) {
    // A negative count gives an empty vector, so every later channel index fails the range checks.
    m_records.assign(static_cast<size_t>(nChannels > 0 ? nChannels : 0), CBlockImage(sizeof(ORV_Net_VideoSizeCfg_t)));
}

bool CVideoSizeCache::NeedsRead(int nChannel) const {
    return nChannel >= 0 && static_cast<size_t>(nChannel) < m_records.size() &&
           !m_records[static_cast<size_t>(nChannel)].IsLoaded();
}

std::vector<uint8_t> CVideoSizeCache::Read(uint32_t dwLoginHandle, int nChannel) {
    std::vector<uint8_t> record(sizeof(ORV_Net_VideoSizeCfg_t), 0);
    uint32_t received = 0;
    if (!NetCall<ORV_Net_DevConfigGet>(dwLoginHandle, CFG_VIDEO_SIZE, static_cast<uint32_t>(nChannel), record.data(),
                                       static_cast<uint32_t>(record.size()), &received))
        record.clear();
    return record;
}

void CVideoSizeCache::Store(int nChannel, const std::vector<uint8_t>& record) {
    // A record of the wrong size is dropped, and so is the empty vector of a failed Read. So is a
    // record for a channel that is already loaded.
    if (!NeedsRead(nChannel) || record.size() != sizeof(ORV_Net_VideoSizeCfg_t)) return;
    m_records[static_cast<size_t>(nChannel)].Accept(record.data(), nChannel);
}

const ORV_Net_VideoSizeCfg_t* CVideoSizeCache::Record(int nChannel) {
    if (nChannel < 0 || static_cast<size_t>(nChannel) >= m_records.size()) return nullptr;
    const CBlockImage& image = m_records[static_cast<size_t>(nChannel)];
    if (!image.IsLoaded()) return nullptr;
    // The four fields sit at byte offsets 0, 4, 8 and 12 of the packed 16-byte record. Every call
    // returns the same pointer, and the next call overwrites what it points to.
    m_record = {image.I32(0), image.I32(4), image.I32(8), image.I32(12)};
    return &m_record;
}
