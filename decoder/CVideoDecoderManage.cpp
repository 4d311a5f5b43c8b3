#include "CVideoDecoderManage.h"

#include <algorithm>

namespace {
// Ids continue across re-initialisations of the library, so that a handle
// kept from before a FreeProtocol can never name a newer decoder.
std::atomic<uint32_t> s_dwNextVideoId{1};

void NoteIdUsed(uint32_t id) {
    uint32_t next = s_dwNextVideoId.load();
    while (next <= id && !s_dwNextVideoId.compare_exchange_weak(next, id + 1)) {
    }
}
}  // namespace

CVideoDecoderManage::CVideoDecoderManage() : m_VideoTable(s_dwNextVideoId.load()) {}

CVideoDecoderManage::~CVideoDecoderManage() { m_VideoTable.RemoveAll(); }

uint32_t CVideoDecoderManage::CreateVideoDecoder() {
    auto decoder = std::make_shared<CVideoDecoder>();
    if (!decoder->OpenCodec()) return 0;
    decoder->SetThrowB(m_dwDefaultThrowB.load());
    const uint32_t id = m_VideoTable.Add(std::move(decoder));
    NoteIdUsed(id);
    return id;
}

bool CVideoDecoderManage::DeleteVideoDecoder(uint32_t id) {
    auto decoder = m_VideoTable.Remove(id);
    if (!decoder) return false;
    // Wait for a call still running on it, so that its codec closes here and
    // not on the caller's thread.
    std::lock_guard<std::mutex> guard(decoder->CallLock());
    return true;
}

bool CVideoDecoderManage::ThrowBFrame(uint32_t id, uint32_t throwB) {
    if (id != 0) {
        auto decoder = m_VideoTable.Find(id);
        if (!decoder) return false;
        decoder->SetThrowB(throwB);
        return true;
    }
    m_dwDefaultThrowB.store(throwB);
    for (const auto& entry : m_VideoTable.Snapshot()) entry.second->SetThrowB(throwB);
    return true;
}
