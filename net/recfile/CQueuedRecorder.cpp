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
// for its whole life, so an abandoned writer never touches freed data.
struct CQueuedRecorder::Shared {
    enum class End { None, Finish, Abandon };

    uint32_t handle = 0;
    std::unique_ptr<CStreamRecorder> recorder;  // the writer's once it runs
    SaveFailedFn onFailure;                     // called by the writer only

    std::mutex lock;
    std::condition_variable wake;  // the writer: frames, or an end
    std::condition_variable done;  // the stop: the writer has finished
    std::deque<QueuedFrame> queue;  // guarded by lock
    size_t queuedBytes = 0;         // guarded by lock
    End end = End::None;            // guarded by lock
    bool finished = false;          // guarded by lock: the files are complete (or failed)
    bool result = false;            // guarded by lock: Finish's answer

    // Set by the writer when a write error ended the recording: the stream
    // side queues nothing more.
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

std::unique_ptr<CQueuedRecorder> CQueuedRecorder::Start(uint32_t handle, const char* path,
                                                        ORV_Net_SaveFormat_e format, SplitCounter splitCount,
                                                        SaveFailedFn onFailure) {
    auto recorder = CStreamRecorder::Start(handle, path, format, std::move(splitCount));
    if (!recorder) return nullptr;
    std::shared_ptr<Shared> shared;
    std::unique_ptr<CQueuedRecorder> queued;
    try {
        shared = std::make_shared<Shared>();
        shared->handle = handle;
        shared->recorder = std::move(recorder);
        shared->onFailure = std::move(onFailure);
        queued.reset(new CQueuedRecorder(handle, static_cast<uint32_t>(format), shared));
        queued->m_writer = std::thread([shared] { WriterLoop(shared); });
    } catch (const std::bad_alloc&) {
        SetLastError(NET_ERR_NO_MEMORY);
    } catch (const std::system_error&) {
        g_DebugLog.Trace("[ERROR][%d]no writer thread for the recording into %s\n", static_cast<int>(handle), path);
        SetLastError(NET_ERR_NO_MEMORY);
    }
    if (queued && queued->m_writer.joinable()) return queued;
    // Nothing was written: the recorder removes its empty files.
    if (queued) queued->m_bFinished = true;
    if (shared && shared->recorder) shared->recorder->Finish();
    return nullptr;
}

CQueuedRecorder::CQueuedRecorder(uint32_t handle, uint32_t format, std::shared_ptr<Shared> shared)
    : m_dwHandle(handle), m_dwFormat(format), m_shared(std::move(shared)) {}

CQueuedRecorder::~CQueuedRecorder() { Finish(); }

size_t CQueuedRecorder::QueuedBytes() const {
    if (!m_shared) return 0;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->queuedBytes;
}

IStreamRecorder::TsWant CQueuedRecorder::WantsTs(uint32_t kind) const {
    if (m_bFinished || m_dwFormat != NET_SAVE_TS || m_shared->failed.load()) return TsWant::None;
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
    if (m_bFinished || m_shared->failed.load()) return;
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

void CQueuedRecorder::WriterLoop(const std::shared_ptr<Shared>& shared) {
    CStreamRecorder& recorder = *shared->recorder;
    bool told = false;
    for (;;) {
        QueuedFrame item;
        {
            std::unique_lock<std::mutex> lock(shared->lock);
            shared->wake.wait(lock, [&] { return !shared->queue.empty() || shared->end != Shared::End::None; });
            if (shared->end == Shared::End::Abandon || shared->queue.empty()) {
                shared->queue.clear();
                shared->queuedBytes = 0;
                break;
            }
            item = std::move(shared->queue.front());
            shared->queue.pop_front();
            shared->queuedBytes -= QueuedFrame::Bytes(item.frame, item.ts.size());
        }
        if (told) continue;  // the recording has ended: what is left goes nowhere
        {
            CWriting writing(shared->writingSinceMs);
            recorder.OnFrame(item.frame, item.kind, item.hasTs ? item.ts.data() : nullptr, item.ts.size());
        }
        if (!recorder.HasFailed()) continue;
        told = true;
        shared->failed = true;
        if (shared->onFailure) shared->onFailure(shared->handle, recorder.Error(), recorder.CurrentPath());
    }
    bool ok = false;
    {
        CWriting writing(shared->writingSinceMs);
        ok = recorder.Finish();
    }
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->finished = true;
        shared->result = ok;
    }
    shared->done.notify_all();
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

// The stop never waits longer than kStopWaitMs for the disk. A writer that
// has not finished by then is abandoned (see the header): its thread is
// detached and frees the shared state when it ends.
bool CQueuedRecorder::Finish() {
    if (m_bFinished) return m_bResult;
    m_bFinished = true;
    bool finished = false;
    bool ok = false;
    {
        std::unique_lock<std::mutex> lock(m_shared->lock);
        if (m_shared->end == Shared::End::None) m_shared->end = Shared::End::Finish;
        m_shared->wake.notify_one();
        finished = m_shared->done.wait_for(lock, std::chrono::milliseconds(StopWaitMs(m_shared->writingSinceMs)),
                                           [&] { return m_shared->finished; });
        if (finished) {
            ok = m_shared->result;
        } else {
            m_shared->end = Shared::End::Abandon;
            m_shared->wake.notify_one();
        }
    }
    if (finished) {
        m_writer.join();
    } else {
        g_DebugLog.Trace("[ERROR][%d]local recording: the disk has not taken its writes for %d ms; the stop "
                         "returns and the recording ends unfinished (its writer ends when the write returns)\n",
                         static_cast<int>(m_dwHandle), kStopWaitMs);
        m_writer.detach();
    }
    if (m_qwDropped != 0) {
        g_DebugLog.Trace("[ERROR][%d]local recording: %llu frames were dropped on the way to a disk that did not "
                         "keep up\n",
                         static_cast<int>(m_dwHandle), static_cast<unsigned long long>(m_qwDropped));
        ok = false;
    }
    m_shared.reset();
    m_bResult = ok;
    return ok;
}
