#pragma once
// The local recording of one play handle as the stream sees it: the
// pre-processing thread hands each frame over through a bounded queue, and
// a writer thread of the recording's own writes the files (CStreamRecorder),
// so that no stream of the device ever waits for a disk.
//
// - A full queue (a disk that does not keep up, or has stalled) drops the
//   frame and every frame after it up to the next key frame that fits; the
//   drops are counted and logged, and the stop then reports the recording
//   as not whole.
// - A write error ends the recording on the writer thread, which then
//   tells onFailure once; the stop reports it without touching the files.
// - Finish (the stop) lets the writer write what is queued and complete the
//   files, and waits kStopWaitMs at most, less the time the writer has
//   already been blocked in its current write (so that the recordings on
//   one stalled disk, stopped one after another, cost one wait, not one
//   each). When the writer has not finished
//   by then (a write that blocks: a stalled mount, a pipe no one reads) the
//   stop returns false and abandons the writer: it drops what is still
//   queued, completes the files as far as the disk lets it and ends by
//   itself, whenever its write returns. It owns everything it uses (the
//   files and their descriptors, the recorder, the queue, the split count,
//   the failure callback) through one shared state, so nothing it touches
//   is freed under it; its thread is detached then, and is the one that
//   frees that state.
//
// Threads: WantsTs, OnFrame and Finish come from the stream side one at a
// time (under the channel's step lock); the writer thread makes every
// call of the CStreamRecorder after the start.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "ORV_Net_SDK.h"
#include "stream/IStreamRecorder.h"

class CQueuedRecorder : public IStreamRecorder {
public:
    // Bytes of frames (header, payload and MPEG-TS bytes) the queue holds at
    // most: several seconds of a main stream, enough to ride out a slow
    // moment of a disk.
    static constexpr size_t kQueueBytes = 8 * 1024 * 1024;
    // How long a stop waits for the writer to finish the files.
    static constexpr int kStopWaitMs = 900;

    // The recording with its first file created (on the caller's thread, so
    // that a path that cannot be written is refused at once) and its writer
    // started; null with the last error set as CStreamRecorder::Start sets
    // it (175 when no thread can be had).
    static std::unique_ptr<CQueuedRecorder> Start(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format,
                                                  SplitCounter splitCount, SaveFailedFn onFailure);
    ~CQueuedRecorder() override;
    CQueuedRecorder(const CQueuedRecorder&) = delete;
    CQueuedRecorder& operator=(const CQueuedRecorder&) = delete;

    TsWant WantsTs(uint32_t kind) const override;
    void OnFrame(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen) override;
    bool Finish() override;

    // Frames the full queue dropped so far.
    uint64_t Dropped() const { return m_qwDropped; }
    // Bytes of frames waiting for the writer (0 once finished).
    size_t QueuedBytes() const;
    // Tests only: the queue's bound (0: kQueueBytes).
    static void SetQueueBytesForTest(size_t bytes);

private:
    struct Shared;
    CQueuedRecorder(uint32_t handle, uint32_t format, std::shared_ptr<Shared> shared);
    static void WriterLoop(const std::shared_ptr<Shared>& shared);
    // A copy of the frame queued; false when the queue has no room for it.
    bool Enqueue(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen);
    void Drop(bool key);
    // MPEG-TS only: the stream side's count of what the writer's file holds,
    // which decides (as the writer's does) where a file ends.
    void CountTs(bool key, size_t tsLen);

    const uint32_t m_dwHandle;
    const uint32_t m_dwFormat;  // ORV_Net_SaveFormat_e
    std::shared_ptr<Shared> m_shared;
    std::thread m_writer;

    // The stream side's own.
    bool m_bWaitKey = true;    // nothing is queued before the first key frame
    bool m_bDropToKey = false;  // a frame was dropped: the rest wait for a key frame
    uint64_t m_qwDropped = 0;
    uint64_t m_qwDropRun = 0;       // frames dropped since the queue last took one
    uint64_t m_qwTsFileBytes = 0;  // MPEG-TS: bytes queued for the current file
    bool m_bFinished = false;
    bool m_bResult = false;
};
