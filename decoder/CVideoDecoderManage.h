#pragma once
// The table of video decoders and the drop-B default given to new ones.
#include <atomic>
#include <cstdint>
#include <memory>

#include "CHandleTable.h"
#include "CVideoDecoder.h"

class CVideoDecoderManage {
public:
    CVideoDecoderManage();
    virtual ~CVideoDecoderManage();

    // 0 when the decoder cannot be made or its codec does not open.
    uint32_t CreateVideoDecoder();
    std::shared_ptr<CVideoDecoder> FindVideoDecoder(uint32_t id) const { return m_VideoTable.Find(id); }
    bool DeleteVideoDecoder(uint32_t id);
    uint32_t GetVideoDecoderCount() const { return static_cast<uint32_t>(m_VideoTable.Size()); }
    // id 0: the default for later decoders and every decoder in the table.
    bool ThrowBFrame(uint32_t id, uint32_t throwB);

private:
    // The table has its own lock; objects are shared so that a decoder in
    // use survives its removal until the call on it returns.
    CHandleTable<CVideoDecoder> m_VideoTable;
    std::atomic<uint32_t> m_dwDefaultThrowB{0};
};
