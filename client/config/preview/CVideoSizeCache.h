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
    // Reads the channel's record unless it is read already; false when that
    // read failed (the library's last error says why; the entry stays
    // unread, so the next load asks again).
    bool Fetch(uint32_t dwLoginHandle, int nChannel);
    // The channel's record, null while it is not read.
    const ORV_Net_VideoSizeCfg_t* Record(int nChannel);

private:
    std::vector<CBlockImage> m_records;
    ORV_Net_VideoSizeCfg_t m_record{};  // the last one handed out
};
