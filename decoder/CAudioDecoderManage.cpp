#include "CAudioDecoderManage.h"

#include <atomic>

namespace {
// Ids continue across re-initialisations of the library, so that a handle
// kept from before a FreeProtocol can never name a newer decoder.
std::atomic<uint32_t> s_dwNextAudioId{1};

void NoteIdUsed(uint32_t id) {
    uint32_t next = s_dwNextAudioId.load();
    while (next <= id && !s_dwNextAudioId.compare_exchange_weak(next, id + 1)) {
    }
}
}  // namespace

CAudioDecoderManage::CAudioDecoderManage() : m_AudioTable(s_dwNextAudioId.load()) {}

CAudioDecoderManage::~CAudioDecoderManage() { m_AudioTable.RemoveAll(); }

uint32_t CAudioDecoderManage::CreateAudioDecoder() {
    const uint32_t id = m_AudioTable.Add(std::make_shared<CAudioDecoder>());
    NoteIdUsed(id);
    return id;
}

bool CAudioDecoderManage::DeleteAudioDecoder(uint32_t id) {
    auto decoder = m_AudioTable.Remove(id);
    if (!decoder) return false;
    // Wait for a call still running on it before it is destroyed here.
    std::lock_guard<std::mutex> guard(decoder->CallLock());
    return true;
}
