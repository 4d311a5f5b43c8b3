#pragma once
// The local recording of one play handle in one of four formats: the frames
// as received (header and payload), the payloads alone, MPEG-TS, or AVI
// with its index side file ("<file>.idx", deleted when the file is
// finished). A recording starts at the next key frame and goes on in
// numbered files ("name_1.ext", "name_2.ext" ...) once a file has reached
// 1.5 GiB; an AVI file also ends when the picture size or frame rate
// changes, or when the writer reports it full. An AVI file's audio format
// is the one its first key frame names or, when that names none, the one
// of the last audio frame before it; without either the file has no audio
// stream and no audio chunks. Each file is written through a buffer of
// kFileBuffer bytes that the writing thread alone empties (CFdWriter: no
// stdio stream, which the program's end would write out again beside a
// writer that the disk holds up), so a full disk shows at the write that
// empties a full buffer, or at the stop. A write error ends the recording
// with an
// error line naming it (an AVI file is completed as far as the disk
// allows); Finish then reports it, with the error named again.
// A recording that ends without a whole frame written (no key frame came)
// leaves no file, and Finish reports that too.
//
// Every file is claimed from CRecordWriters before it is created, known by
// its identity once created, and released once it is closed (and, when
// empty, deleted): a file that another recording's writer still holds,
// under whatever name, is not opened beside it; at a split the recording
// then ends as on a write error.
//
// This is the writing side: its calls may wait for the disk, so the
// stream's recording (CQueuedRecorder) makes them on a writer thread of its
// own, one call at a time. Used directly by tests.
#include <cstdint>
#include <memory>
#include <string>

#include "CFdWriter.h"
#include "ORV_Net_SDK.h"
#include "recfile/CAviWriter.h"
#include "recfile/CRecordWriters.h"
#include "stream/IStreamRecorder.h"

class CStreamRecorder : public IStreamRecorder {
public:
    static constexpr uint64_t kSplitSize = 0x60000000;  // 1.5 GiB
    static constexpr size_t kMaxPath = 1023;
    static constexpr uint32_t kAviVideoBitRate = 2400000;
    // The buffer of each file: frames reach the disk in writes of this
    // size.
    static constexpr size_t kFileBuffer = 256 * 1024;

    // Whether a recording can start with these: false with 163 for a null,
    // empty or too long path or an unknown format.
    static bool CheckStart(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format);
    // The recording with its first file created; null with the last error
    // set: 163 as CheckStart, 174 when a file cannot be created or another
    // recording's writer still holds it after claimWaitMs. splitCount: see
    // MakeStreamRecorder.
    static std::unique_ptr<CStreamRecorder> Start(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format,
                                                  SplitCounter splitCount, int claimWaitMs = 0);
    ~CStreamRecorder() override;
    CStreamRecorder(const CStreamRecorder&) = delete;
    CStreamRecorder& operator=(const CStreamRecorder&) = delete;

    TsWant WantsTs(uint32_t kind) const override;
    void OnFrame(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen) override;
    void End() override { Finish(); }
    bool Finish() override;

    bool IsSaving() const { return m_bSaving; }
    // A write error (or a split file that could not be made) ended the
    // recording before any stop.
    bool HasFailed() const { return m_bFailed; }
    // The system's error number of that failure.
    int Error() const { return m_iError; }
    // The file being written, or the one a failure ended in.
    const std::string& CurrentPath() const { return m_strPath; }

    // Frames per second x 100 as the AVI declares them: 29.95 for 30, and 25
    // for a stream that names no rate.
    static uint32_t AviFrameRate100(uint8_t byFrameRate);
    // The file size at which a recording splits: kSplitSize, or what a
    // test set.
    static uint64_t SplitSize();
    // Tests only: the file size at which a recording splits (0: 1.5 GiB).
    static void SetSplitSizeForTest(uint64_t bytes);

private:
    CStreamRecorder(uint32_t handle, const char* path, uint32_t format, SplitCounter splitCount);

    // Claims and creates the data file (and an AVI's side file); false with
    // errno set (EBUSY: another writer holds one of them).
    bool OpenFiles(const std::string& path, int claimWaitMs);
    // The file created into file with its claim; false with errno set.
    bool CreateClaimed(const std::string& path, int claimWaitMs, CFdWriter* file, CRecordWriters::ClaimId* claim);
    // Completes and closes the files; deletes the side file, and the data
    // file when nothing was written to it; then releases their claims.
    // False when a file could not be completed.
    bool CloseFiles();
    // The next split file (ReStartSaveRealData); false when the recording
    // had to end.
    bool Restart();
    // Ends the recording after a write error (error: its number; 0: errno).
    void Fail(const char* what, int error = 0);
    bool WriteData(const void* data, size_t len);
    void WriteFrame(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen);
    void AviStep(const CMediaFrame& frame, uint32_t kind);
    bool StartAviFile(const CMediaFrame& key);
    void WriteAviFrame(const CMediaFrame& frame, uint32_t kind);
    bool IsAtSplit() const;

    const uint32_t m_dwHandle;
    const uint32_t m_dwFormat;  // ORV_Net_SaveFormat_e
    const std::string m_strStartPath;
    const SplitCounter m_splitCount;  // shared with the play handle

    bool m_bSaving = true;
    bool m_bWaitKey = true;
    bool m_bFailed = false;
    bool m_bFinished = false;
    bool m_bAviFull = false;
    int m_iError = 0;            // of the write that ended the recording
    std::string m_strPath;       // the file being written, or the one it ended in
    std::string m_strIndexPath;  // its AVI side file, else empty
    const std::shared_ptr<CRecordWriters> m_writers = CRecordWriters::Get();
    CRecordWriters::ClaimId m_dataClaim = 0;  // the open files' claims, 0 when none
    CRecordWriters::ClaimId m_indexClaim = 0;
    CFdWriter m_data{kFileBuffer};
    CFdWriter m_index{kFileBuffer};
    uint8_t m_byAudioAttr = 0;  // of the last audio frame: declares an AVI's audio when its key frame does not
    uint64_t m_qwDataPos = 0;  // bytes written to the data file (formats 0-2); not 0 once an AVI header is
    uint64_t m_qwFramesWritten = 0;  // whole frames, over all files
    std::unique_ptr<CAviWriter> m_avi;
};
