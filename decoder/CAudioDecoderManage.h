#pragma once
// The table of audio decoders.
#include <cstdint>
#include <memory>

#include "CAudioDecoder.h"
#include "CHandleTable.h"

class CAudioDecoderManage {
public:
    CAudioDecoderManage();
    virtual ~CAudioDecoderManage();

    uint32_t CreateAudioDecoder();
    std::shared_ptr<CAudioDecoder> FindAudioDecoder(uint32_t id) const { return m_AudioTable.Find(id); }
    bool DeleteAudioDecoder(uint32_t id);
    uint32_t GetAudioDecoderCount() const { return static_cast<uint32_t>(m_AudioTable.Size()); }

private:
    // The table has its own lock; objects are shared so that a decoder in
    // use survives its removal until the call on it returns.
    CHandleTable<CAudioDecoder> m_AudioTable;
};
