/*
 * Plays record files. One worker thread repeatedly passes over every open file under m_lock. For
 * each file it loads the frame at the read position, lets the file's clock decide whether the
 * frame is due, rewrites its timestamp to the mapped time, and hands it to the preprocessing
 * stage. Control calls from other threads take the same lock and change a file's read position,
 * state or speed; they also clear bLoaded, so the next pass reloads the frame from the new
 * position.
 */
#include "recfile/CFileDataRecv.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "CAutoLock.h"
#include "CDebugLog.h"
#include "WaitBounds.h"
#include "core/NetLastError.h"
#include "sdk/NetOpHandle.h"

namespace {

constexpr int kStopPolls = WaitBounds::kThreadStopPolls;
constexpr auto kIdleSleep = std::chrono::milliseconds(10);
constexpr auto kWaitSleep = std::chrono::milliseconds(1);
constexpr size_t kHead = QVMX_FRAMEHEAD_SIZE;
// The frame header's 8-byte timestamp, read and written little-endian.
constexpr size_t kTimeStampAt = 32;
constexpr uint32_t kKeyOnlyFrom = 4;  // speed value / 1000: twice normal speed and faster
// What one read of a frame may pass over while it holds the lock.
constexpr int kMaxSkipsPerLoad = 1024;
// How far one search for the next frame header may scan: 4 MiB.
constexpr uint64_t kScanPerLoad = 4 * 1024 * 1024;

uint8_t FrameType(const std::vector<uint8_t>& frame) { return frame[3]; }

uint64_t TimeStampOf(const std::vector<uint8_t>& frame) {
    uint64_t t = 0;
    for (int i = 7; i >= 0; --i) t = t << 8 | frame[kTimeStampAt + i];
    return t;
}

void SetTimeStamp(std::vector<uint8_t>& frame, uint64_t t) {
    for (int i = 0; i < 8; ++i) frame[kTimeStampAt + i] = static_cast<uint8_t>(t >> (8 * i));
}

}  // namespace

CFileDataRecv::CFileDataRecv(const StreamMediaApi& api) : m_preProc(api) {
    // Set before the thread starts so that its loop does not exit at once; cleared again if the
    // thread did not start.
    m_bRun = true;
    if (!m_thread.StartThread(&CFileDataRecv::ThreadProc, this)) {
        m_bRun = false;
        g_DebugLog.Trace("[ERROR][%p]FileDataRecvThread() could not start\n", static_cast<void*>(this));
    }
}

CFileDataRecv::~CFileDataRecv() {
    // The thread is stopped first, so no pass runs while the handles are deleted.
    StopThread();
    CAutoLock guard(m_lock);
    for (auto& [handle, file] : m_files) m_preProc.DeleteHandle(handle);
    m_files.clear();
}

void CFileDataRecv::StopThread() {
    g_DebugLog.Trace("[TIP]CFileDataRecv::StopThread()\n");
    m_bRun = false;
    // Formatted in advance; WaitForExit gets it along with the bound on its polls.
    char warning[80];
    std::snprintf(warning, sizeof(warning), "[WARN][%p]CFileDataRecv::StopThread() return false\n",
                  static_cast<void*>(this));
    m_thread.WaitForExit(kStopPolls, warning);
}

unsigned CFileDataRecv::ThreadProc(void* context) {
    if (context == nullptr) return 0;
    auto* self = static_cast<CFileDataRecv*>(context);
    g_DebugLog.TraceLevel(3, "[TIP][%p]FileDataRecvThread() entry\n", context);
    self->ReadLoop();
    g_DebugLog.TraceLevel(3, "[TIP][%p]FileDataRecvThread() exit\n", context);
    return 1;
}

// Sleeps 10 ms when nothing plays and 1 ms when files play but no frame was due. After a pass that
// handed a frame it does not sleep, so a backlog of due frames drains.
void CFileDataRecv::ReadLoop() {
    while (m_bRun) {
        bool playing = false, handed = false;
        Pass(&playing, &handed);
        if (!playing)
            std::this_thread::sleep_for(kIdleSleep);
        else if (!handed)
            std::this_thread::sleep_for(kWaitSleep);
    }
}

void CFileDataRecv::Pass(bool* playing, bool* handed) {
    CAutoLock guard(m_lock);
    for (auto& [handle, file] : m_files) {
        RecPlayFile& f = *file;
        // Resumed files count as playing, as do playing ones.
        if (f.dwState == kStateStopped || f.dwState == kStatePaused) continue;
        *playing = true;
        if (!f.bLoaded && !Load(f)) continue;
        if (f.clock.GetSpeed() / 1000 >= kKeyOnlyFrom && FrameType(f.frame) != QVMX_FRAME_I) {
            f.bLoaded = false;
            uint64_t key = 0;
            if (NextKey(f, f.qwRead, &key))
                f.qwRead = key;
            else
                EndOfFile(f);
            continue;
        }
        if (HandOn(f) == Step::Handed) *handed = true;
    }
}

uint32_t CFileDataRecv::RecPlayStart(HWND window, const char* path) {
    // The path must fit kMaxPath, which RecPlayCurInfoGet relies on when it copies the path back.
    if (path == nullptr || *path == '\0' || std::strlen(path) > kMaxPath) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return 0;
    }
    std::unique_ptr<RecPlayFile> f;
    try {
        f = std::make_unique<RecPlayFile>();
    } catch (const std::bad_alloc&) {
        SetLastError(NET_ERR_NO_MEMORY);
        return 0;
    }
    f->strPath = path;
    if (!f->reader.Open(f->strPath)) {
        g_DebugLog.Trace("[WARN]cannot open the record file %s: %s\n", path, std::strerror(errno));
        SetLastError(NET_ERR_FILE_OPEN);
        return 0;
    }
    if (!f->reader.Index(&f->index, path)) {
        g_DebugLog.Trace("[WARN]%s holds no recording\n", path);
        SetLastError(NET_ERR_FILE_OPEN);
        return 0;
    }
    // Playback starts at the first frame the index found, not at byte 0.
    f->qwLastFrame = f->qwRead = f->index.qwFirstFrame;
    f->qwCurrentTime = f->index.qwStartTime;
    f->dwHandle = NetNewOpHandle(kNetHandleKindRecPlay);
    PreProcConfig config;
    config.dwHandle = f->dwHandle;
    config.hWnd = window;
    if (!m_preProc.CreateHandle(config)) {
        g_DebugLog.Trace("[ERROR][%p]StartStreamPreProc() return false\n", static_cast<void*>(this));
        // f is freed here; nothing was added to m_files.
        return 0;
    }
    f->dwState = kStatePlaying;
    const uint32_t handle = f->dwHandle;
    g_DebugLog.Trace("[TIP]RecPlayStart(%s) = %d: %u frames, %zu key frames\n", path, static_cast<int>(handle),
                     f->index.dwFrameCount, f->index.keyFrames.size());
    // The file is inserted only when it is complete, so the thread never sees it half set up.
    CAutoLock guard(m_lock);
    m_files.emplace(handle, std::move(f));
    return handle;
}

// Callers hold m_lock.
CFileDataRecv::RecPlayFile* CFileDataRecv::Find(uint32_t handle) {
    auto it = m_files.find(handle);
    return it == m_files.end() ? nullptr : it->second.get();
}

bool CFileDataRecv::Has(uint32_t handle) {
    CAutoLock guard(m_lock);
    return Find(handle) != nullptr;
}

size_t CFileDataRecv::Count() {
    CAutoLock guard(m_lock);
    return m_files.size();
}

bool CFileDataRecv::RecPlayStop(uint32_t handle) {
    CAutoLock guard(m_lock);
    auto it = m_files.find(handle);
    if (it == m_files.end()) return false;
    // The preprocessing handle is released before the file is erased.
    m_preProc.DeleteHandle(handle);
    m_files.erase(it);
    return true;
}

void CFileDataRecv::EndOfFile(RecPlayFile& f) {
    f.bLoaded = false;
    f.dwState = kStateStopped;
}

// A frame header that is damaged, or that announces more than a frame can
// hold or than the file holds, is passed over to the next frame header (as
// the index did), and an
// empty frame is skipped: neither may hold playback up for good. A call
// looks at a bounded stretch of damage, so that the lock is never held for
// long; the next pass goes on from there.
bool CFileDataRecv::Load(RecPlayFile& f) {
    f.bLoaded = false;
    for (int skipped = 0; skipped < kMaxSkipsPerLoad; ++skipped) {
        switch (f.reader.ReadFrame(f.qwRead, &f.frame)) {
            case CRecFileReader::ReadResult::Ok:
                // A frame that is only a header is skipped by its header length.
                if (f.frame.size() == kHead) {
                    f.qwRead += kHead;
                    continue;
                }
                f.bLoaded = true;
                return true;
            case CRecFileReader::ReadResult::End:
                // A whole header whose payload runs past the end: its length
                // is damaged unless no frame follows.
                if (f.qwRead + kHead > f.reader.Length()) {
                    EndOfFile(f);
                    return false;
                }
                [[fallthrough]];
            case CRecFileReader::ReadResult::Invalid:
            case CRecFileReader::ReadResult::TooLarge: {
                g_DebugLog.Trace("[WARN][%d]damaged frame at %llu in %s\n", static_cast<int>(f.dwHandle),
                                 static_cast<unsigned long long>(f.qwRead), f.strPath.c_str());
                // For qwRead 1000, the search covers 1001 up to 1001 + 4 MiB.
                const uint64_t limit = f.qwRead + 1 + kScanPerLoad;
                const auto next = f.reader.NextFrameStart(f.qwRead + 1, limit);
                if (next) {
                    f.qwRead = *next;
                    continue;
                }
                // Nothing was found and the scanned range reaches past the last place a whole
                // header could start, so the file ends.
                if (limit + kHead > f.reader.Length()) {
                    EndOfFile(f);
                    return false;
                }
                // Returning false releases the lock; the next pass scans on from limit.
                f.qwRead = limit;  // no header starts before it
                return false;
            }
            // The position is unchanged, so the next pass retries the read.
            case CRecFileReader::ReadResult::NoMemory: return false;
        }
    }
    return false;
}

CFileDataRecv::Step CFileDataRecv::HandOn(RecPlayFile& f) {
    if (!f.bLoaded && !Load(f)) return Step::NoFrame;
    const uint64_t stamp = TimeStampOf(f.frame);
    uint64_t due = stamp;
    // A frame that is not yet due stays loaded for the next pass.
    if (!f.clock.Map(&due)) return Step::NotDue;
    f.qwCurrentTime = stamp;
    // qwCurrentTime keeps the recorded stamp, and the frame carries the clock's time.
    SetTimeStamp(f.frame, due);
    const bool audio = FrameType(f.frame) == QVMX_FRAME_AUDIO;
    // At any speed other than normal, audio frames are dropped but still passed over.
    if (!audio || f.clock.GetSpeed() == CPlayClock::kNormal)
        m_preProc.InputData(f.dwHandle, f.frame.data(), static_cast<int32_t>(f.frame.size()));
    // qwLastFrame records where the handed frame began; PREV_IFRAME steps back from there.
    f.qwLastFrame = f.qwRead;
    f.qwRead += f.frame.size();
    f.bLoaded = false;
    return Step::Handed;
}

// Audio in front of the next picture goes along with it, so that a step
// always shows a picture.
void CFileDataRecv::ShowNext(RecPlayFile& f) {
    // The clock is resynced before each frame so that the frame counts as due. The loop ends after
    // a picture is handed or when nothing could be handed.
    for (;;) {
        f.clock.Resync();
        if (!f.bLoaded && !Load(f)) return;
        const bool audio = FrameType(f.frame) == QVMX_FRAME_AUDIO;
        if (HandOn(f) != Step::Handed || !audio) return;
    }
}

bool CFileDataRecv::NextKey(const RecPlayFile& f, uint64_t from, uint64_t* key) {
    const auto& keys = f.index.keyFrames;
    // keyFrames is ascending, so this is the first key at or after from.
    auto it = std::lower_bound(keys.begin(), keys.end(), from);
    if (it == keys.end()) return false;
    *key = *it;
    return true;
}

bool CFileDataRecv::PrevKey(const RecPlayFile& f, uint64_t before, uint64_t* key) {
    const auto& keys = f.index.keyFrames;
    // The last key strictly before before, so stepping back from a key frame reaches the one
    // before it.
    auto it = std::lower_bound(keys.begin(), keys.end(), before);
    if (it == keys.begin()) return false;
    *key = *std::prev(it);
    return true;
}

bool CFileDataRecv::RecPlayCtrl(uint32_t handle, uint32_t command, uint32_t value) {
    CAutoLock guard(m_lock);
    RecPlayFile* file = Find(handle);
    if (file == nullptr) return false;
    RecPlayFile& f = *file;
    // Every command resyncs the clock, so timing restarts from the new state.
    f.clock.Resync();
    uint64_t key = 0;
    switch (command) {
        case NET_PLAY_START: f.dwState = kStatePlaying; return true;
        case NET_PLAY_STOP:
            // Back to the first frame the index found: a file may begin with
            // bytes that are no frame.
            f.qwCurrentTime = f.index.qwStartTime;
            f.qwLastFrame = f.qwRead = f.index.qwFirstFrame;
            f.dwState = kStateStopped;
            f.bLoaded = false;
            f.clock.SetSpeed(CPlayClock::kNormal);
            return true;
        case NET_PLAY_PAUSE: f.dwState = kStatePaused; return true;
        case NET_PLAY_RESUME: f.dwState = kStateResumed; return true;
        // Halves or doubles the speed, bounded by kSlowest and kFastest.
        case NET_PLAY_SLOW: f.clock.SetSpeed(std::max(f.clock.GetSpeed() / 2, kSlowest)); return true;
        case NET_PLAY_FAST: f.clock.SetSpeed(std::min(f.clock.GetSpeed() * 2, kFastest)); return true;
        case NET_PLAY_SPEED: {
            uint32_t speed = 0;
            if (!CPlayClock::SpeedOfCode(value, &speed)) return false;
            f.clock.SetSpeed(speed);
            return true;
        }
        case NET_PLAY_PREV_IFRAME:
            f.bLoaded = false;
            f.qwRead = f.qwLastFrame;
            // With no earlier key, the last frame shown is shown again.
            if (PrevKey(f, f.qwRead, &key)) f.qwRead = key;
            ShowNext(f);
            return true;
        case NET_PLAY_NEXT_IFRAME:
            f.bLoaded = false;
            if (NextKey(f, f.qwRead, &key)) f.qwRead = key;
            ShowNext(f);
            return true;
        case NET_PLAY_STEP:
            f.dwState = kStatePaused;
            f.bLoaded = false;
            ShowNext(f);
            return true;
        default: return false;
    }
}

bool CFileDataRecv::RecPlayPosSet(uint32_t handle, float position) {
    if (std::isnan(position)) return IllegalParam();
    CAutoLock guard(m_lock);
    RecPlayFile* file = Find(handle);
    if (file == nullptr) return false;
    RecPlayFile& f = *file;
    const double fraction = std::clamp(static_cast<double>(position), 0.0, 1.0);
    f.bLoaded = false;
    // The target is a byte position: a length of 10000000 and a position of 0.25 give byte
    // 2500000, from which the first key at or after it is searched.
    const auto target = static_cast<uint64_t>(static_cast<double>(f.reader.Length()) * fraction);
    uint64_t at = 0;
    // With no key past the target, the file ends; a file without any key is scanned for a frame
    // header instead.
    if (!NextKey(f, target, &at) && !NextFrameWithoutKeys(f, target, &at)) {
        f.qwRead = f.reader.Length();
        EndOfFile(f);
        return true;
    }
    f.qwRead = at;
    ShowNext(f);
    return true;
}

// A file without a key frame that can be played (each one damaged or too
// large) still plays what it holds from the position on, starting at the
// next frame header; the search is bounded as a frame's read is, and the
// reads go on from where it stopped.
bool CFileDataRecv::NextFrameWithoutKeys(RecPlayFile& f, uint64_t from, uint64_t* at) {
    // A file that has keys but none past from is not scanned.
    if (!f.index.keyFrames.empty()) return false;
    const uint64_t limit = from + kScanPerLoad;
    const auto next = f.reader.NextFrameStart(from, limit);
    // No header was found within the limit, but the file goes on beyond it; limit is returned, and
    // Load scans on from there.
    if (!next && limit + kHead > f.reader.Length()) return false;
    *at = next.value_or(limit);
    return true;
}

bool CFileDataRecv::RecPlayPosGet(uint32_t handle, float* position) {
    if (position == nullptr) return IllegalParam();
    CAutoLock guard(m_lock);
    RecPlayFile* f = Find(handle);
    if (f == nullptr) return false;
    const uint64_t length = f->reader.Length();
    *position = length == 0 ? 0.0f : static_cast<float>(static_cast<double>(f->qwRead) / static_cast<double>(length));
    return true;
}

bool CFileDataRecv::RecPlayCurInfoGet(uint32_t handle, char* path, uint32_t* speedCode, uint32_t* state) {
    if (speedCode == nullptr || state == nullptr) return IllegalParam();
    CAutoLock guard(m_lock);
    RecPlayFile* f = Find(handle);
    if (f == nullptr) return false;
    if (path != nullptr) {
        const size_t n = std::min(f->strPath.size(), kMaxPath);
        std::memcpy(path, f->strPath.data(), n);
        // The path buffer must hold at least kMaxPath + 1 bytes.
        path[n] = '\0';
    }
    *speedCode = CPlayClock::CodeOfSpeed(f->clock.GetSpeed());
    *state = f->dwState;
    return true;
}

// The stamps count 1000000 a second, and the result truncates: from 5000000 to 12500000 gives 7. A
// reversed or equal pair gives 0.
uint32_t CFileDataRecv::Seconds(uint64_t from, uint64_t to) {
    return to > from ? static_cast<uint32_t>((to - from) / 1000000) : 0;
}

bool CFileDataRecv::RecPlayTotleTimeGet(uint32_t handle, uint32_t* seconds) {
    if (seconds == nullptr) return IllegalParam();
    CAutoLock guard(m_lock);
    RecPlayFile* f = Find(handle);
    if (f == nullptr) return false;
    *seconds = Seconds(f->index.qwStartTime, f->index.qwEndTime);
    return true;
}

bool CFileDataRecv::RecPlayPlayedTimeGet(uint32_t handle, uint32_t* seconds) {
    if (seconds == nullptr) return IllegalParam();
    CAutoLock guard(m_lock);
    RecPlayFile* f = Find(handle);
    if (f == nullptr) return false;
    // A stopped file reports the full recorded time, even after NET_PLAY_STOP reset the current
    // time.
    const uint64_t at = f->dwState == kStateStopped ? f->index.qwEndTime : f->qwCurrentTime;
    *seconds = Seconds(f->index.qwStartTime, at);
    return true;
}

ORV_Player_VideoHandle_t CFileDataRecv::GetDisplayHandle(uint32_t handle) {
    CAutoLock guard(m_lock);
    // An unknown handle gives 0.
    return Find(handle) != nullptr ? m_preProc.GetVideoDisplay(handle) : 0;
}

ORV_Decoder_VideoHandle_t CFileDataRecv::GetVideoDecoderHandle(uint32_t handle) {
    CAutoLock guard(m_lock);
    return Find(handle) != nullptr ? m_preProc.GetVideoDecoder(handle) : 0;
}
