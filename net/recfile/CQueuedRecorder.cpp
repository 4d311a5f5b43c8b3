#include "recfile/CQueuedRecorder.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "CDebugLog.h"
#include "SysTime.h"
#include "core/NetLastError.h"
#include "recfile/CRecordWriters.h"
#include "recfile/CStreamRecorder.h"

namespace {
std::atomic<size_t> g_queueBytesForTest{0};

// The writer's "writing since" between writes.
constexpr int64_t kIdle = INT64_MIN;

size_t QueueBytes() {
    const size_t forTest = g_queueBytesForTest.load();
    return forTest != 0 ? forTest : CQueuedRecorder::kQueueBytes;
}
}  // namespace

void CQueuedRecorder::SetQueueBytesForTest(size_t bytes) { g_queueBytesForTest.store(bytes); }

// One frame on its way to the disk: a copy of the frame and its MPEG-TS
// bytes.
struct QueuedFrame {
    CMediaFrame frame;
    uint32_t kind = 0;
    std::vector<uint8_t> ts;
    bool hasTs = false;  // the muxer made bytes (the recorder tells none from empty)

    static size_t Bytes(const CMediaFrame& f, size_t tsLen) { return QVMX_FRAMEHEAD_SIZE + f.PayloadLen() + tsLen; }
};

// What the writer thread and the stream side share. The writer holds it
// for its whole life, so a writer that outlives its recording never touches
// freed data.
struct CQueuedRecorder::Shared {
    // Where the start stands: the writer creating the files, done with it
    // (or failed), or left by a start that stopped waiting for the disk.
    enum class Open { Pending, Opened, Failed, Abandoned };

    // Set before the writer starts.
    uint32_t handle = 0;
    std::string path;       // the start path, for the log
    SaveFailedFn onFailure;  // called by the writer only
    const std::shared_ptr<CRecordWriters> writers = CRecordWriters::Get();

    std::mutex lock;
    std::condition_variable wake;  // the writer: frames, or the end
    std::condition_variable done;  // the start and the stop: the writer opened, finished or told
    Open open = Open::Pending;      // guarded by lock
    uint32_t startError = 0;        // guarded by lock: the start's error when it failed
    std::deque<QueuedFrame> queue;  // guarded by lock
    size_t queuedBytes = 0;         // guarded by lock
    bool ending = false;            // guarded by lock: no frame comes any more
    bool finished = false;          // guarded by lock: the files are complete (or failed)
    bool result = false;            // guarded by lock: the writer's Finish
    bool toldFalse = false;         // guarded by lock: a stop returned false
    bool raising = false;           // guarded by lock: onFailure is being called

    // Set (under lock) by the writer when a write error ended the recording:
    // the stream side queues nothing more.
    std::atomic<bool> failed{false};
    // When the writer's current write began (OrvTickMs), kIdle between
    // writes: a stop does not wait on a write that has already blocked for
    // longer than the stop's whole wait.
    std::atomic<int64_t> writingSinceMs{kIdle};
};

namespace {

int64_t NowMs() { return static_cast<int64_t>(OrvTickMs()); }

// Marks the writer inside a write for as long as it lives.
class CWriting {
public:
    explicit CWriting(std::atomic<int64_t>& since) : m_since(since) { m_since = NowMs(); }
    ~CWriting() { m_since = kIdle; }
    CWriting(const CWriting&) = delete;
    CWriting& operator=(const CWriting&) = delete;

private:
    std::atomic<int64_t>& m_since;
};

}  // namespace

// The files are created on the writer thread: the caller waits for that
// kOpenWaitMs at most, so that an open() blocked on a disk that does not
// answer never holds it (a GUI thread) longer.
std::unique_ptr<CQueuedRecorder> CQueuedRecorder::Start(uint32_t handle, const char* path,
                                                        ORV_Net_SaveFormat_e format, SplitCounter splitCount,
                                                        SaveFailedFn onFailure) {
    if (!CStreamRecorder::CheckStart(handle, path, format)) return nullptr;
    std::unique_ptr<CQueuedRecorder> queued;
    try {
        auto shared = std::make_shared<Shared>();
        shared->handle = handle;
        shared->path = path;
        shared->onFailure = std::move(onFailure);
        queued.reset(new CQueuedRecorder(handle, static_cast<uint32_t>(format), std::move(shared)));
    } catch (const std::bad_alloc&) {
        SetLastError(NET_ERR_NO_MEMORY);
        return nullptr;
    }
    if (!queued->StartWriter(format, std::move(splitCount)) || !queued->WaitForFiles()) return nullptr;
    return queued;
}

bool CQueuedRecorder::StartWriter(ORV_Net_SaveFormat_e format, SplitCounter splitCount) {
    std::shared_ptr<Shared> shared = m_shared;
    shared->writers->WriterStarted();
    try {
        m_writer = std::thread([shared, format, splitCount] { WriterMain(shared, format, splitCount); });
        return true;
    } catch (const std::system_error&) {
        shared->writers->WriterEnded();
        g_DebugLog.Trace("[ERROR][%d]no writer thread for the recording into %s\n", static_cast<int>(m_dwHandle),
                         shared->path.c_str());
        return FailWith(NET_ERR_NO_MEMORY);
    }
}

// A start that gives up leaves the writer to remove the file once the disk
// has made it.
bool CQueuedRecorder::WaitForFiles() {
    Shared::Open open = Shared::Open::Pending;
    uint32_t error = 0;
    {
        std::unique_lock<std::mutex> lock(m_shared->lock);
        m_shared->done.wait_for(lock, std::chrono::milliseconds(kOpenWaitMs),
                                [&] { return m_shared->open != Shared::Open::Pending; });
        if (m_shared->open == Shared::Open::Pending) m_shared->open = Shared::Open::Abandoned;
        open = m_shared->open;
        error = m_shared->startError;
    }
    if (open == Shared::Open::Opened) return true;
    m_bEnded = true;
    if (open == Shared::Open::Failed) {
        m_writer.join();
        return FailWith(error);
    }
    g_DebugLog.Trace("[ERROR][%d]the disk of %s has not created the file within %d ms: the recording is not "
                     "started (the file is removed if the disk creates it later)\n",
                     static_cast<int>(m_dwHandle), m_shared->path.c_str(), kOpenWaitMs);
    m_writer.detach();
    return FailWith(NET_ERR_FILE_OPEN);
}

CQueuedRecorder::CQueuedRecorder(uint32_t handle, uint32_t format, std::shared_ptr<Shared> shared)
    : m_dwHandle(handle), m_dwFormat(format), m_shared(std::move(shared)) {}

// A recording that goes without a stop (the stream's end, the next start)
// reports nothing: its writer completes the files on its own.
CQueuedRecorder::~CQueuedRecorder() {
    End();
    if (!m_writer.joinable()) return;
    bool finished = false;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        finished = m_shared->finished;
    }
    if (finished && !OnWriterThread())
        m_writer.join();
    else
        m_writer.detach();
}

size_t CQueuedRecorder::QueuedBytes() const {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->queuedBytes;
}

int64_t CQueuedRecorder::WriteBlockedMs() const {
    const int64_t since = m_shared->writingSinceMs.load();
    return since == kIdle ? 0 : NowMs() - since;
}

IStreamRecorder::TsWant CQueuedRecorder::WantsTs(uint32_t kind) const {
    if (m_bEnded || m_dwFormat != NET_SAVE_TS || m_shared->failed.load()) return TsWant::None;
    const bool key = kind == NET_FRAME_I;
    if (m_bWaitKey) return key ? TsWant::PacketsWithTables : TsWant::None;
    if (m_bDropToKey && !key) return TsWant::None;
    return key && m_qwTsFileBytes >= CStreamRecorder::SplitSize() ? TsWant::PacketsWithTables : TsWant::Packets;
}

// The writer starts a file (at the first key frame, or at a key frame once
// the file has reached the split size) exactly where this count says so:
// it counts the same bytes.
void CQueuedRecorder::CountTs(bool key, size_t tsLen) {
    if (m_dwFormat != NET_SAVE_TS) return;
    if (key && m_qwTsFileBytes >= CStreamRecorder::SplitSize()) m_qwTsFileBytes = 0;
    m_qwTsFileBytes += tsLen;
}

void CQueuedRecorder::OnFrame(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen) {
    if (m_bEnded || m_shared->failed.load()) return;
    const bool key = kind == NET_FRAME_I;
    if (m_bWaitKey && !key) return;
    if (m_bDropToKey && !key) {
        Drop(false);
        return;
    }
    if (!Enqueue(frame, kind, ts, ts != nullptr ? tsLen : 0)) {
        Drop(key);
        return;
    }
    if (m_bDropToKey) {
        g_DebugLog.Trace("[WARN][%d]local recording goes on at a key frame after %llu frames dropped\n",
                         static_cast<int>(m_dwHandle), static_cast<unsigned long long>(m_qwDropRun));
        m_bDropToKey = false;
        m_qwDropRun = 0;
    }
    m_bWaitKey = false;
    CountTs(key, ts != nullptr ? tsLen : 0);
}

void CQueuedRecorder::Drop(bool key) {
    if (!m_bDropToKey || key)
        g_DebugLog.Trace("[WARN][%d]local recording: the disk does not keep up (%zu bytes queued); frames are "
                         "dropped up to the next key frame\n",
                         static_cast<int>(m_dwHandle), QueueBytes());
    m_bDropToKey = true;
    ++m_qwDropped;
    ++m_qwDropRun;
}

bool CQueuedRecorder::Enqueue(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen) {
    const size_t bytes = QueuedFrame::Bytes(frame, tsLen);
    {
        // Only this thread adds: room found here is still there below. A
        // frame larger than the whole queue goes into an empty one.
        std::lock_guard<std::mutex> guard(m_shared->lock);
        if (m_shared->queuedBytes != 0 && m_shared->queuedBytes + bytes > QueueBytes()) return false;
    }
    QueuedFrame item;
    try {
        if (!item.frame.Allocate(frame.Head())) return false;
        if (frame.PayloadLen() != 0) std::memcpy(item.frame.Payload(), frame.Payload(), frame.PayloadLen());
        if (ts != nullptr) item.ts.assign(ts, ts + tsLen);
    } catch (const std::bad_alloc&) {
        return false;
    }
    item.kind = kind;
    item.hasTs = ts != nullptr;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->queuedBytes += bytes;
        m_shared->queue.push_back(std::move(item));
    }
    m_shared->wake.notify_one();
    return true;
}

// The writer thread: creates the files, writes what is queued until the
// end, and completes the files. A start that stopped waiting for the disk
// has the file removed here once the disk has made it.
void CQueuedRecorder::WriterMain(const std::shared_ptr<Shared>& shared, ORV_Net_SaveFormat_e format,
                                 SplitCounter splitCount) {
    auto recorder =
        CStreamRecorder::Start(shared->handle, shared->path.c_str(), format, std::move(splitCount), kClaimWaitMs);
    const uint32_t error = recorder ? 0 : GetLastError();
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        abandoned = shared->open == Shared::Open::Abandoned;
        if (!abandoned) {
            shared->open = recorder ? Shared::Open::Opened : Shared::Open::Failed;
            shared->startError = error;
        }
    }
    shared->done.notify_all();
    if (recorder && abandoned)
        g_DebugLog.Trace("[WARN][%d]the disk has created %s after its start gave up: it is removed\n",
                         static_cast<int>(shared->handle), shared->path.c_str());
    if (recorder && !abandoned) WriteQueued(*shared, *recorder);
    recorder.reset();  // removes the files of a start that gave up, releases their claims
    shared->writers->WriterEnded();
}

void CQueuedRecorder::WriteQueued(Shared& shared, CStreamRecorder& recorder) {
    bool failed = false;
    for (;;) {
        QueuedFrame item;
        {
            std::unique_lock<std::mutex> lock(shared.lock);
            shared.wake.wait(lock, [&] { return !shared.queue.empty() || shared.ending; });
            if (shared.queue.empty()) break;
            item = std::move(shared.queue.front());
            shared.queue.pop_front();
            shared.queuedBytes -= QueuedFrame::Bytes(item.frame, item.ts.size());
        }
        if (failed) continue;  // the recording has ended: what is left goes nowhere
        {
            CWriting writing(shared.writingSinceMs);
            recorder.OnFrame(item.frame, item.kind, item.hasTs ? item.ts.data() : nullptr, item.ts.size());
        }
        if (!recorder.HasFailed()) continue;
        failed = true;
        ReportFailure(shared, recorder.Error(), recorder.CurrentPath());
    }
    const std::string path = recorder.CurrentPath();  // Finish forgets it
    bool ok = false;
    {
        CWriting writing(shared.writingSinceMs);
        ok = recorder.Finish();
    }
    // A file that could not be completed; a recording that got no frame
    // (no error) is the stop's to tell.
    if (!ok && !failed && recorder.Error() != 0) ReportFailure(shared, recorder.Error(), path);
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.finished = true;
        shared.result = ok;
    }
    shared.done.notify_all();
}

// A stop that has returned false has told the caller already. A stop never
// waits for a call under way: the callback may wait for a lock that the
// stop's caller holds, or for a call that the stop's thread is inside.
void CQueuedRecorder::ReportFailure(Shared& shared, int error, const std::string& path) {
    bool tell = false;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.failed = true;
        tell = !shared.toldFalse && shared.onFailure;
        shared.raising = tell;
    }
    shared.done.notify_all();
    if (!tell) return;
    shared.onFailure(shared.handle, error, path);
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.raising = false;
    }
    shared.done.notify_all();
}

void CQueuedRecorder::End() {
    if (m_bEnded) return;
    m_bEnded = true;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->ending = true;
    }
    m_shared->wake.notify_one();
}

// How long a stop may still wait for the writer: kStopWaitMs, less the time
// the writer has already spent blocked in its current write. The recordings
// on one stalled disk are stopped one after another (a session's end, the
// caller's way out): only the first of them waits.
static int StopWaitMs(int64_t writingSinceMs) {
    if (writingSinceMs == kIdle) return CQueuedRecorder::kStopWaitMs;
    const int64_t blocked = NowMs() - writingSinceMs;
    return static_cast<int>(std::clamp<int64_t>(CQueuedRecorder::kStopWaitMs - blocked, 0,
                                                CQueuedRecorder::kStopWaitMs));
}

bool CQueuedRecorder::OnWriterThread() const {
    return m_writer.joinable() && m_writer.get_id() == std::this_thread::get_id();
}

// A stop made from the failure callback itself (on the writer thread) does
// not wait for the writer it holds up, nor does one made while the writer
// is inside that callback: the recording has failed, and what the callback
// does may wait for the stop's caller.
bool CQueuedRecorder::WaitForWriter() {
    const int waitMs = OnWriterThread() ? 0 : StopWaitMs(m_shared->writingSinceMs);
    size_t queued = 0;
    {
        std::unique_lock<std::mutex> lock(m_shared->lock);
        m_shared->done.wait_for(lock, std::chrono::milliseconds(waitMs),
                                [&] { return m_shared->finished || m_shared->raising; });
        if (m_shared->finished) {
            lock.unlock();
            if (m_writer.joinable() && !OnWriterThread()) m_writer.join();
            return true;
        }
        if (m_shared->raising) return false;
        queued = m_shared->queuedBytes;
    }
    g_DebugLog.Trace("[WARN][%d]local recording: the disk has not taken its writes yet (a write blocked for %lld "
                     "ms); the stop waited %d ms and returns: the writer writes the %zu bytes still queued and "
                     "completes %s on its own\n",
                     static_cast<int>(m_dwHandle), static_cast<long long>(WriteBlockedMs()), waitMs, queued,
                     m_shared->path.c_str());
    return false;
}

bool CQueuedRecorder::Finish() {
    End();
    WaitForWriter();
    return Outcome();
}

// The failures the writer logs itself (a write error, files it could not
// complete, no frame written) are not logged again.
bool CQueuedRecorder::Outcome() {
    std::unique_lock<std::mutex> lock(m_shared->lock);
    bool ok = !m_shared->failed && (!m_shared->finished || m_shared->result);
    if (m_qwDropped != 0) {
        g_DebugLog.Trace("[ERROR][%d]local recording: %llu frames were dropped on the way to a disk that did not "
                         "keep up\n",
                         static_cast<int>(m_dwHandle), static_cast<unsigned long long>(m_qwDropped));
        ok = false;
    } else if (m_bWaitKey && !m_shared->finished) {
        g_DebugLog.Trace("[ERROR][%d]the recording into %s holds no frame (no key frame came)\n",
                         static_cast<int>(m_dwHandle), m_shared->path.c_str());
        ok = false;
    }
    if (ok) return true;
    m_shared->toldFalse = true;
    return false;
}
