#pragma once
// The video-size records of a device's channels, read once per channel
// while the page lives: the preview's grid comes from the record of the
// channel it shows, on every load of that channel (40 x 22 while it is not
// read).
//
// Owned by its page; GUI thread only.
#include <cstdint>
#include <vector>

#include "CBlockImage.h"
#include "PreviewGeometry.h"

class CVideoSizeCache {
public:
    // One unread entry per channel.
    void Reset(int nChannels);
    // Whether the channel's record is still to be read (its read failed
    // or never ran: the next load asks again).
    bool NeedsRead(int nChannel) const;
    // The library's read of the record, on the calling thread (a device
    // task's worker); empty when it failed.
    static std::vector<uint8_t> Read(uint32_t dwLoginHandle, int nChannel);
    // The record as Read gave it.
    void Store(int nChannel, const std::vector<uint8_t>& record);
    // The channel's record, null while it is not read.
    const ORV_Net_VideoSizeCfg_t* Record(int nChannel);

private:
    std::vector<CBlockImage> m_records;
    ORV_Net_VideoSizeCfg_t m_record{};  // the last one handed out
};
