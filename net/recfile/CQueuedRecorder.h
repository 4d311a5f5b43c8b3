#pragma once
// The local recording of one play handle as the stream sees it: the
// pre-processing thread hands each frame over through a bounded queue, and
// a writer thread of the recording's own creates and writes the files
// (CStreamRecorder), so that no stream of the device and no caller ever
// waits for a disk.
//
// - The start hands the files' creation to the writer and waits for it
//   kOpenWaitMs at most: a disk that does not answer (a frozen or lost
//   mount) fails the start with 174 instead of holding the caller, and the
//   writer removes the file if the disk creates it later. A file that the
//   writer of an earlier recording still holds (CRecordWriters) is waited
//   for kClaimWaitMs, then refused with 174.
// - A full queue (a disk that does not keep up, or has stalled) drops the
//   frame and every frame after it up to the next key frame that fits; the
//   drops are counted and logged, and the stop then reports the recording
//   as not whole.
// - A write error ends the recording on the writer thread, which then
//   tells onFailure once, unless a stop has already reported the recording
//   as failed (Finish returned false): the stop has told it then. A stop
//   never waits for onFailure, which may wait for the stop's caller: a call
//   of it under way may still run when Finish has returned false.
// - The end (End, Finish, or the destruction) hands the queue to the writer
//   and takes no frame any more; the writer writes what is queued,
//   completes the files (an AVI with its index) and ends by itself,
//   whatever a slow disk makes that cost. The file is whole when the writer
//   ends. Finish waits for that kStopWaitMs at most, less the time the
//   writer has already been blocked in its current write (so that the
//   recordings on one stalled disk, stopped one after another, cost one
//   wait, not one each), and returns then whether the file can still be
//   whole: false when frames were dropped, a write error ended it, nothing
//   was recorded, or the files could not be completed. The writer owns
//   everything it uses (the recorder, the queue, the split count, the
//   failure callback) through one shared state, so nothing it touches is
//   freed under it; its thread is detached when the recording goes before
//   it has ended, and CRecordWriters counts it until it does.
//
// Threads: WantsTs and OnFrame come from the pre-processing thread under
// the channel's step lock; End, Finish and the destruction come from the
// caller's thread after the channel has taken the recording out of its
// step (so never beside OnFrame), and do not run under that lock. The
// writer thread makes every call of the CStreamRecorder.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "ORV_Net_SDK.h"
#include "stream/IStreamRecorder.h"
#include "WaitBounds.h"

class CStreamRecorder;

class CQueuedRecorder : public IStreamRecorder {
public:
    // Bytes of frames (header, payload and MPEG-TS bytes) the queue holds at
    // most: several seconds of a main stream, enough to ride out a slow
    // moment of a disk.
    static constexpr size_t kQueueBytes = 8 * 1024 * 1024;
    // How long a start waits for the writer to create the files.
    static constexpr int kOpenWaitMs = static_cast<int>(WaitBounds::kRecorderOpenWait.count());
    // Of that, how long it waits for an earlier recording's writer that
    // still holds the file.
    static constexpr int kClaimWaitMs = static_cast<int>(WaitBounds::kRecorderClaimWait.count());
    // How long a stop waits for the writer to complete the files.
    static constexpr int kStopWaitMs = static_cast<int>(WaitBounds::kRecorderStopWait.count());

    // The recording with its first file created and its writer running;
    // null with the last error set as CStreamRecorder::Start sets it (174
    // also when the disk did not answer within kOpenWaitMs; 175 when no
    // thread can be had).
    static std::unique_ptr<CQueuedRecorder> Start(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format,
                                                  SplitCounter splitCount, SaveFailedFn onFailure);
    ~CQueuedRecorder() override;
    CQueuedRecorder(const CQueuedRecorder&) = delete;
    CQueuedRecorder& operator=(const CQueuedRecorder&) = delete;

    TsWant WantsTs(uint32_t kind) const override;
    void OnFrame(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen) override;
    void End() override;
    bool Finish() override;

    // Frames the full queue dropped so far.
    uint64_t Dropped() const { return m_qwDropped; }
    // Bytes of frames waiting for the writer.
    size_t QueuedBytes() const;
    // How long the writer has been inside its current write, 0 between
    // writes: how long the disk has not taken it.
    int64_t WriteBlockedMs() const;
    // Tests only: the queue's bound (0: kQueueBytes).
    static void SetQueueBytesForTest(size_t bytes);

private:
    struct Shared;
    CQueuedRecorder(uint32_t handle, uint32_t format, std::shared_ptr<Shared> shared);
    // False with 175 when no thread can be had.
    bool StartWriter(ORV_Net_SaveFormat_e format, SplitCounter splitCount);
    // Until the writer has created the files, kOpenWaitMs at most; false
    // with the start's error (174 when the disk has not answered).
    bool WaitForFiles();
    static void WriterMain(const std::shared_ptr<Shared>& shared, ORV_Net_SaveFormat_e format,
                           SplitCounter splitCount);
    static void WriteQueued(Shared& shared, CStreamRecorder& recorder);
    // A write error of the writer: told through onFailure unless a stop has
    // reported the recording as failed already.
    static void ReportFailure(Shared& shared, int error, const std::string& path);
    // A copy of the frame queued; false when the queue has no room for it.
    bool Enqueue(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen);
    void Drop(bool key);
    // MPEG-TS only: the stream side's count of what the writer's file holds,
    // which decides (as the writer's does) where a file ends.
    void CountTs(bool key, size_t tsLen);
    // Finish's wait for the writer; true when it has ended.
    bool WaitForWriter();
    bool OnWriterThread() const;
    // What Finish returns, as known now.
    bool Outcome();

    const uint32_t m_dwHandle;
    const uint32_t m_dwFormat;  // ORV_Net_SaveFormat_e
    const std::shared_ptr<Shared> m_shared;
    std::thread m_writer;

    // The stream side's own.
    bool m_bWaitKey = true;    // nothing is queued before the first key frame
    bool m_bDropToKey = false;  // a frame was dropped: the rest wait for a key frame
    uint64_t m_qwDropped = 0;
    uint64_t m_qwDropRun = 0;       // frames dropped since the queue last took one
    uint64_t m_qwTsFileBytes = 0;  // MPEG-TS: bytes queued for the current file
    bool m_bEnded = false;          // the queue is the writer's: no frame is taken
};
