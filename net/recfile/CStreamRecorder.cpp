/*
 * Writes one local recording to disk as raw frames with headers, bare payloads, MPEG-TS bytes, or
 * an AVI with a side index file. Start checks its arguments, builds the recorder and opens the
 * first file under CRecordWriters claims; OnFrame then waits for a first key frame, writes each
 * frame and, at a key frame past the split size (for AVI also on a picture change or a full
 * writer), closes the file and opens the next split name through Restart. A write error goes
 * through Fail, which stops saving and closes the files; Finish, also run by the destructor,
 * closes once and says whether a recording was made without failure. m_iError keeps the first
 * error seen.
 */
#include "recfile/CStreamRecorder.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "CDebugLog.h"
#include "core/NetLastError.h"
#include "record/CDownloadTask.h"
#include "stream/FrameHeadCheck.h"

namespace {

// Atomic so a test may set it from a thread other than the writer; 0 means kSplitSize.
std::atomic<uint64_t> g_splitSizeForTest{0};

void RemoveRegularFile(const std::string& path) {
    struct stat st {};
    // lstat does not follow links: only a regular file at the path itself is removed, never a
    // link's target or a device.
    if (!path.empty() && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
}

}  // namespace

void CStreamRecorder::SetSplitSizeForTest(uint64_t bytes) { g_splitSizeForTest.store(bytes); }

uint64_t CStreamRecorder::SplitSize() {
    const uint64_t forTest = g_splitSizeForTest.load();
    return forTest != 0 ? forTest : kSplitSize;
}

uint32_t CStreamRecorder::AviFrameRate100(uint8_t byFrameRate) {
    // 0 means the header names no rate; the AVI writer's default is used.
    if (byFrameRate == 0) return CAviWriter::kDefaultFrameRate100;
    // Example: 25 gives 2500. AviStep compares through the same mapping, so an unchanged rate
    // never looks changed.
    return byFrameRate == 30 ? 2995 : byFrameRate * 100u;
}

bool CStreamRecorder::CheckStart(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format) {
    if (path == nullptr || *path == '\0' || std::strlen(path) > kMaxPath) return IllegalParam();
    const auto formatValue = static_cast<uint32_t>(format);
    // Every format value up to NET_SAVE_AVI in the enum is accepted.
    if (formatValue <= NET_SAVE_AVI) return true;
    g_DebugLog.Trace("[ERROR][%d]StartSaveRealData(): no save format %u\n", static_cast<int>(handle), formatValue);
    return IllegalParam();
}

std::unique_ptr<CStreamRecorder> CStreamRecorder::Start(uint32_t handle, const char* path,
                                                        ORV_Net_SaveFormat_e format, SplitCounter splitCount,
                                                        int claimWaitMs) {
    if (!CheckStart(handle, path, format)) return nullptr;
    // Without a counter Restart would have no split number to take.
    if (!splitCount) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return nullptr;
    }
    const auto formatValue = static_cast<uint32_t>(format);
    std::unique_ptr<CStreamRecorder> recorder;
    try {
        // Allocation inside try turns an out-of-memory into NET_ERR_NO_MEMORY rather than an
        // exception.
        recorder.reset(new CStreamRecorder(handle, path, formatValue, std::move(splitCount)));
    } catch (const std::bad_alloc&) {
        SetLastError(NET_ERR_NO_MEMORY);
        return nullptr;
    }
    if (!recorder->OpenFiles(path, claimWaitMs)) {
        // Marked finished so the destructor's Finish returns at once, without closing or logging
        // again.
        recorder->m_bFinished = true;
        SetLastError(NET_ERR_FILE_OPEN);
        return nullptr;
    }
    g_DebugLog.Trace("[TIP]StartSaveRealData(%d, %s, %d)\n", static_cast<int>(handle), path,
                     static_cast<int>(formatValue));
    return recorder;
}

CStreamRecorder::CStreamRecorder(uint32_t handle, const char* path, uint32_t format, SplitCounter splitCount)
    : m_dwHandle(handle), m_dwFormat(format), m_strStartPath(path), m_splitCount(std::move(splitCount)) {}

CStreamRecorder::~CStreamRecorder() { Finish(); }

bool CStreamRecorder::CreateClaimed(const std::string& path, int claimWaitMs, CFdWriter* file,
                                    CRecordWriters::ClaimId* claim) {
    *claim = m_writers->Claim(path, claimWaitMs);
    if (*claim == 0) {
        g_DebugLog.Trace("[ERROR][%d]%s is still being written by an earlier recording (its writer has not ended "
                         "within %d ms): it is not opened beside it\n",
                         static_cast<int>(m_dwHandle), path.c_str(), claimWaitMs);
        errno = EBUSY;
        return false;
    }
    if (file->Create(path)) {
        // Identified after creation, so a later claim through another link to this file matches by
        // inode.
        m_writers->Identify(*claim, file->Fd());
        return true;
    }
    const int error = errno;  // for the caller, past the log line
    g_DebugLog.Trace("[ERROR][%d]cannot create %s: %s\n", static_cast<int>(m_dwHandle), path.c_str(),
                     std::strerror(error));
    // A file that could not be created must not stay claimed.
    m_writers->Release(*claim);
    *claim = 0;
    errno = error;
    return false;
}

bool CStreamRecorder::OpenFiles(const std::string& path, int claimWaitMs) {
    CRecordWriters::ClaimId dataClaim = 0, indexClaim = 0;
    // Created into locals and moved in only when all files exist, so a failure leaves the members
    // as they were.
    CFdWriter data(kFileBuffer), index(kFileBuffer);
    if (!CreateClaimed(path, claimWaitMs, &data, &dataClaim)) return false;
    std::string indexPath;
    if (m_dwFormat == NET_SAVE_AVI) {
        // Example: "a.avi" gets its index in "a.avi.idx".
        indexPath = path + ".idx";
        if (!CreateClaimed(indexPath, claimWaitMs, &index, &indexClaim)) {
            const int error = errno;
            data.Close();
            // The data file just made is removed, so a failed AVI start leaves no file behind.
            RemoveRegularFile(path);
            m_writers->Release(dataClaim);
            errno = error;
            return false;
        }
    }
    m_data = std::move(data);
    m_index = std::move(index);
    m_dataClaim = dataClaim;
    m_indexClaim = indexClaim;
    m_strPath = path;
    m_strIndexPath = std::move(indexPath);
    // Position 0 marks the new file as empty; CloseFiles deletes it if it stays so.
    m_qwDataPos = 0;
    m_bAviFull = false;
    return true;
}

bool CStreamRecorder::CloseFiles() {
    bool ok = true;
    if (m_avi) {
        // The AVI writer completes the file here; its error is kept only if none was recorded
        // before.
        ok = m_avi->Finish();
        if (!ok && m_iError == 0) m_iError = m_avi->WriteError();
        m_avi.reset();
    }
    // Taken before Close, which changes IsOpen.
    const bool empty = m_data.IsOpen() && m_qwDataPos == 0;
    m_index.Close();
    if (!m_data.Close()) {
        const int error = errno;
        g_DebugLog.Trace("[ERROR][%d]closing %s failed: %s\n", static_cast<int>(m_dwHandle), m_strPath.c_str(),
                         std::strerror(error));
        if (m_iError == 0) m_iError = error;
        ok = false;
    }
    // Only a file this recording made is deleted, never what the path named
    // otherwise (a device such as /dev/null).
    if (empty) RemoveRegularFile(m_strPath);
    // The index side file is removed once the AVI is complete: only the data file stays.
    RemoveRegularFile(m_strIndexPath);
    m_strIndexPath.clear();
    // Released once nothing more is done to them: another recording may
    // create them now.
    for (CRecordWriters::ClaimId* claim : {&m_dataClaim, &m_indexClaim}) {
        // A claim of 0 (no index file outside AVI) is skipped.
        if (*claim != 0) m_writers->Release(*claim);
        *claim = 0;
    }
    return ok;
}

void CStreamRecorder::Fail(const char* what, int error) {
    // Example: a write failing with errno left 0 and no stored error gives EIO.
    if (error == 0) error = m_iError != 0 ? m_iError : errno != 0 ? errno : EIO;
    g_DebugLog.Trace("[ERROR][%d]local recording into %s ended: %s (%s)\n", static_cast<int>(m_dwHandle),
                     m_strPath.c_str(), what, std::strerror(error));
    m_bFailed = true;
    // With saving off, OnFrame ignores every later frame.
    m_bSaving = false;
    if (m_iError == 0) m_iError = error;
    CloseFiles();
}

// The stop that reports a failure says which error it was, also when the
// recording had ended long before.
bool CStreamRecorder::Finish() {
    // A second call, such as the destructor's, returns the first outcome without closing again.
    if (m_bFinished) return !m_bFailed;
    m_bFinished = true;
    m_bSaving = false;
    m_bWaitKey = false;
    // A file that could not be closed or completed makes the recording fail.
    if (!CloseFiles()) m_bFailed = true;
    // m_strPath still names the file a failure ended in (or the split file
    // that could not be made): nothing opens another once saving stops.
    if (m_bFailed) {
        g_DebugLog.Trace("[ERROR][%d]the recording into %s failed: %s\n", static_cast<int>(m_dwHandle),
                         m_strPath.c_str(), std::strerror(m_iError != 0 ? m_iError : EIO));
    } else if (m_qwFramesWritten == 0) {
        // Nothing recorded is no recording: the caller is told, not handed
        // a success without a file.
        g_DebugLog.Trace("[ERROR][%d]the recording into %s holds no frame (no key frame came): no file is left\n",
                         static_cast<int>(m_dwHandle), m_strStartPath.c_str());
        // No frame written counts as a failure even though the files closed; CloseFiles has
        // already deleted an empty data file.
        m_bFailed = true;
    }
    m_strPath.clear();
    return !m_bFailed;
}

bool CStreamRecorder::Restart() {
    if (!CloseFiles()) {
        Fail("the finished file could not be completed");
        return false;
    }
    // The counter is advanced before the name is made, so each split file gets a new number.
    const uint32_t n = ++*m_splitCount;
    const std::string name = CDownloadTask::SplitFileName(m_strStartPath, n);
    // A claim wait of 0: a split file another writer still holds is refused at once, not waited
    // for mid-stream.
    if (!OpenFiles(name, 0)) {
        m_bSaving = false;
        m_bFailed = true;
        if (m_iError == 0) m_iError = errno != 0 ? errno : EIO;
        // So Finish's log names the split file that could not be made.
        m_strPath = name;
        return false;
    }
    g_DebugLog.Trace("[TIP]ReStartSaveRealData(%d, %s, %d)\n", static_cast<int>(m_dwHandle), name.c_str(),
                     static_cast<int>(m_dwFormat));
    // A new AVI needs a key frame for its header; other formats split only at a key frame, which
    // is written next.
    if (m_dwFormat == NET_SAVE_AVI) m_bWaitKey = true;
    return true;
}

bool CStreamRecorder::IsAtSplit() const { return m_qwDataPos >= SplitSize(); }

IStreamRecorder::TsWant CStreamRecorder::WantsTs(uint32_t kind) const {
    // None tells the stream side not to build MPEG-TS bytes for this frame.
    if (!m_bSaving || m_dwFormat != NET_SAVE_TS) return TsWant::None;
    const bool key = kind == NET_FRAME_I;
    // The file will begin at this key frame, so it needs the tables; other frames before it are
    // not written.
    if (m_bWaitKey) return key ? TsWant::PacketsWithTables : TsWant::None;
    // A key frame at the split starts a new file, which needs tables too.
    return key && IsAtSplit() ? TsWant::PacketsWithTables : TsWant::Packets;
}

bool CStreamRecorder::WriteData(const void* data, size_t len) {
    if (len == 0) return true;
    // Cleared so Fail can tell a failed write that set no errno.
    errno = 0;
    if (!m_data.Write(data, len)) {
        Fail("writing the file failed");
        return false;
    }
    m_qwDataPos += len;
    return true;
}

void CStreamRecorder::WriteFrame(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen) {
    bool written = false;
    switch (m_dwFormat) {
        case NET_SAVE_FRAME:
            // The payload is written only when the header was.
            written = WriteData(&frame.Head(), QVMX_FRAMEHEAD_SIZE) && WriteData(frame.Payload(), frame.PayloadLen());
            break;
        case NET_SAVE_PAYLOAD: written = WriteData(frame.Payload(), frame.PayloadLen()); break;
        // A frame that brought no MPEG-TS bytes is not counted as written.
        case NET_SAVE_TS: written = ts != nullptr && tsLen > 0 && WriteData(ts, tsLen); break;
        // AVI frames count themselves in WriteAviFrame.
        default: WriteAviFrame(frame, kind); return;
    }
    if (written) ++m_qwFramesWritten;
}

void CStreamRecorder::OnFrame(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen) {
    if (!m_bSaving || !m_data.IsOpen()) return;
    // Remembered before the key-frame gate, so audio seen before the first key frame can declare
    // the AVI's audio.
    if (kind == NET_FRAME_AUDIO) m_byAudioAttr = frame.Head().byAudioAttr;
    const bool key = kind == NET_FRAME_I;
    if (m_bWaitKey) {
        if (!key) return;
        // When the header cannot be written Fail has ended the recording.
        if (m_dwFormat == NET_SAVE_AVI && !StartAviFile(frame)) return;
        m_bWaitKey = false;
        WriteFrame(frame, kind, ts, tsLen);
        return;
    }
    if (m_dwFormat == NET_SAVE_AVI) {
        AviStep(frame, kind);
        return;
    }
    // Splits happen only at key frames, so each file starts with one; a failed Restart has ended
    // the recording.
    if (key && IsAtSplit() && !Restart()) return;
    WriteFrame(frame, kind, ts, tsLen);
}

// An AVI file ends when a video frame changes the picture size or rate, and
// at a key frame once it has reached the split size or the writer said it
// is full. A key frame that ends a file begins the next one; after any
// other frame the next file waits for a key frame. Audio has no picture
// size and never ends a file.
void CStreamRecorder::AviStep(const CMediaFrame& frame, uint32_t kind) {
    // No AVI file is open after a restart on a non-key frame or a failed start: frames are skipped
    // until one is.
    if (!m_avi) return;
    if (kind != NET_FRAME_AUDIO) {
        const QVMX_FrameHead_t& head = frame.Head();
        const AVI_CONFIG& cfg = m_avi->Config();
        const bool changed = head.wWidth != cfg.dwWidth || head.wHeight != cfg.dwHeight ||
                             AviFrameRate100(head.byFrameRate) != cfg.dwFrameRate100;
        const bool key = kind == NET_FRAME_I;
        // Full is acted on only at a key frame, so a file past the split size still takes frames
        // until the next one.
        const bool full = key && (m_bAviFull || !m_avi->IsBelow(SplitSize()));
        if (changed || full) {
            // On a changed non-key frame the next file is opened but m_bWaitKey stays set, so it
            // starts at the next key frame.
            if (!Restart() || !key || !StartAviFile(frame)) return;
            m_bWaitKey = false;
        }
    }
    WriteAviFrame(frame, kind);
}

bool CStreamRecorder::StartAviFile(const CMediaFrame& key) {
    const QVMX_FrameHead_t& head = key.Head();
    AVI_CONFIG cfg;
    cfg.pData = &m_data;
    cfg.pIndex = &m_index;
    cfg.dwWidth = head.wWidth;
    cfg.dwHeight = head.wHeight;
    cfg.dwFrameRate100 = AviFrameRate100(head.byFrameRate);
    uint32_t rate = 0, bits = 0, channels = 0;
    // First from the key frame's own audio attribute.
    cfg.bAudio = ParseAudioAttr(head.byAudioAttr, &rate, &bits, &channels) ? 1 : 0;
    // A device that names its audio format on the audio frames only: the
    // audio seen before this key frame declares the stream.
    if (cfg.bAudio == 0 && ParseAudioAttr(m_byAudioAttr, &rate, &bits, &channels)) {
        g_DebugLog.Trace("[TIP][%d]%s: the key frame names no audio format, the audio frames do (0x%02x)\n",
                         static_cast<int>(m_dwHandle), m_strPath.c_str(), m_byAudioAttr);
        cfg.bAudio = 1;
    }
    if (cfg.bAudio != 0) {
        cfg.dwSampleRate = rate;
        cfg.dwBitsPerSample = bits;
        cfg.byChannels = static_cast<uint8_t>(channels);
        // Example: 1 channel at 8000 Hz and 16 bits gives 128000.
        cfg.dwAudioBitRate = channels * rate * bits;
    }
    cfg.dwVideoBitRate = kAviVideoBitRate;
    try {
        m_avi = std::make_unique<CAviWriter>();
    } catch (const std::bad_alloc&) {
        Fail("no memory for the AVI writer", ENOMEM);
        return false;
    }
    if (!m_avi->WriteHeader(&cfg)) {
        Fail("writing the AVI header failed", m_avi->WriteError());
        return false;
    }
    // Also keeps CloseFiles from deleting a file that holds a header.
    m_qwDataPos = CAviWriter::kMediaOffsetVideo;  // the file is no longer empty
    return true;
}

void CStreamRecorder::WriteAviFrame(const CMediaFrame& frame, uint32_t kind) {
    const bool audio = kind == NET_FRAME_AUDIO;
    if (!m_avi) return;
    AVI_FRAME_INFO info;
    info.dwLength = frame.PayloadLen();
    info.bAudio = audio ? 1 : 0;
    info.bKeyFrame = kind == NET_FRAME_I ? 1 : 0;
    info.byAudioCodec = audio ? frame.Head().byAudioCodec : 0;
    static const uint8_t kNothing = 0;
    // A null payload is replaced by a one-byte pointer so the writer never gets null; the length
    // given is still PayloadLen.
    const uint8_t* payload = frame.Payload() != nullptr ? frame.Payload() : &kNothing;
    switch (m_avi->WriteFrame(payload, &info)) {
        case CAviWriter::Result::Ok: ++m_qwFramesWritten; break;
        // The frame was written; the flag ends this file at the next key frame.
        case CAviWriter::Result::Full:
            ++m_qwFramesWritten;
            m_bAviFull = true;
            break;
        case CAviWriter::Result::Failed: Fail("writing the AVI file failed", m_avi->WriteError()); break;
    }
}
