#pragma once
// The decoded pictures handed out without a copy: a record's planes then lie
// in libavcodec's own reference-counted picture buffers, and the reference
// that keeps them alive waits here, found by the record's luma plane, until
// the record is released. The buffers outlive their decoder (libavcodec's
// pool lives as long as a buffer of it does), as the record's contract asks.
//
// Any thread: one lock guards the table.
#include <cstdint>
#include <mutex>
#include <unordered_map>

struct AVFrame;

class CPictureRefs {
public:
    static CPictureRefs& Instance();

    CPictureRefs() = default;
    virtual ~CPictureRefs() = default;
    CPictureRefs(const CPictureRefs&) = delete;
    CPictureRefs& operator=(const CPictureRefs&) = delete;

    // Takes over the picture (its reference) under the key. False, with the
    // picture left to the caller, when the key is held already.
    bool Keep(const uint8_t* luma, AVFrame* picture);
    // Frees the picture kept under the key; false when none is.
    bool Release(const uint8_t* luma);
    size_t Count();

private:
    std::mutex m_lock;
    std::unordered_map<const uint8_t*, AVFrame*> m_pictures;  // guarded by m_lock
};
