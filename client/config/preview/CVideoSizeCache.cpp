#include "CVideoSizeCache.h"

#include "ORV_Net_SDK.h"

void CVideoSizeCache::Reset(int nChannels) {
    m_records.assign(static_cast<size_t>(nChannels > 0 ? nChannels : 0), CBlockImage(sizeof(ORV_Net_VideoSizeCfg_t)));
}

bool CVideoSizeCache::Fetch(uint32_t dwLoginHandle, int nChannel) {
    if (nChannel < 0 || static_cast<size_t>(nChannel) >= m_records.size()) return true;
    CBlockImage& image = m_records[static_cast<size_t>(nChannel)];
    if (image.IsLoaded()) return true;
    uint8_t record[sizeof(ORV_Net_VideoSizeCfg_t)] = {};
    uint32_t received = 0;
    if (!ORV_Net_DevConfigGet(dwLoginHandle, CFG_VIDEO_SIZE, static_cast<uint32_t>(nChannel), record, sizeof(record),
                              &received))
        return false;
    image.Accept(record, nChannel);
    return true;
}

const ORV_Net_VideoSizeCfg_t* CVideoSizeCache::Record(int nChannel) {
    if (nChannel < 0 || static_cast<size_t>(nChannel) >= m_records.size()) return nullptr;
    const CBlockImage& image = m_records[static_cast<size_t>(nChannel)];
    if (!image.IsLoaded()) return nullptr;
    m_record = {image.I32(0), image.I32(4), image.I32(8), image.I32(12)};
    return &m_record;
}
