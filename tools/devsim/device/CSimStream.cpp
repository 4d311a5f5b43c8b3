/*
 * Paces one stream's frames onto a data connection. Run waits on the socket, the stream's eventfd
 * and the stop; ServeDue then makes the next slot with MakeSlotLocked, applies the faults planned
 * for that frame index and sends the frame outside the lock. Control, RequestKeyFrame and SetAudio
 * change the shared state under m_lock from other threads and call Wake so the loop recomputes its
 * wait. Live streams loop the clip and stamp wall-clock time; playback walks the recorded spans
 * and sends only key frames at the fast speeds.
 */
#include "CSimStream.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "CSimConnection.h"
#include "SimFrameHead.h"

namespace devsim {

namespace {

// The number of junk bytes sent for a Junk fault whose value is 0.
constexpr uint32_t kDefaultJunk = 100;
// A sender that fell this far behind (a stopped process, a blocked send)
// starts its pacing anew instead of sending a burst.
constexpr auto kMaxLag = std::chrono::milliseconds(500);

enum : uint32_t {
    PLAY_START = 1,
    PLAY_STOP = 2,
    PLAY_PAUSE = 3,
    PLAY_RESUME = 4,
    PLAY_SLOW = 5,
    PLAY_FAST = 6,
    PLAY_SPEED = 7,
    PLAY_PREV_IFRAME = 8,
    PLAY_NEXT_IFRAME = 9,
    PLAY_STEP = 10,
};
constexpr uint32_t kResultOk = 0;
constexpr uint32_t kResultWrongParam = 4;

// Speed codes on one scale: -6 (1/64) .. 0 (normal) .. 6 (64x).
int LevelOf(uint8_t code) { return code <= 6 ? code : 6 - code; }
// The inverse of LevelOf: codes 0..6 are normal and faster, 7..12 slower. For example, level -2
// gives code 8, and LevelOf(8) is 6 - 8 = -2.
uint8_t CodeOf(int level) { return static_cast<uint8_t>(level >= 0 ? level : 6 - level); }

// Bytes that can never hold a start code (they hold no zero byte).
std::vector<uint8_t> JunkBytes(uint32_t n) {
    std::vector<uint8_t> out(n);
    for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>('A' + i % 26);
    return out;
}

// Microseconds since the epoch, read once to anchor the live time stamps.
uint64_t WallClockUs() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

}  // namespace

CSimStream::CSimStream(Setup setup) : m_setup(std::move(setup)) {
    // A failed eventfd leaves -1, which Valid reports. EFD_NONBLOCK lets Run drain the eventfd
    // without blocking.
    m_eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_info = m_setup.info;
    m_faults = m_setup.faults;
    // Faults are sorted by frame index, stably so that faults on one frame keep their given order.
    // ServeDue scans from the front and stops at the first later frame.
    std::stable_sort(m_faults.begin(), m_faults.end(),
                     [](const auto& a, const auto& b) { return a.dwFrame < b.dwFrame; });
    m_bAudio = m_setup.bAudio;
    m_byNextFrameNo = m_setup.byFirstFrameNo;
    // Playback starts at the beginning of the first recorded span.
    if (!m_setup.spans.empty()) m_qwMediaUs = m_setup.spans.front().first;
}

CSimStream::~CSimStream() {
    if (m_eventFd >= 0) close(m_eventFd);
}

void CSimStream::Wake() {
    uint64_t one = 1;
    // Adds 1 to the eventfd counter; any error other than EINTR is ignored.
    while (write(m_eventFd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

SimStreamInfo CSimStream::Info() const {
    std::lock_guard<std::mutex> guard(m_lock);
    SimStreamInfo info = m_info;
    // Audio, pause and speed are kept outside m_info, so they are merged into the copy.
    info.bAudio = m_bAudio;
    info.bPaused = m_bPaused;
    info.bySpeedCode = m_bySpeedCode;
    return info;
}

void CSimStream::RequestKeyFrame() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_info.dwKeyFrameRequests;
        m_bKeyRequested = true;
    }
    Wake();
}

void CSimStream::MarkStopRequested() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_info.bStopRequested = true;
}

void CSimStream::SetAudio(bool on) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_info.audioSwitches.push_back(on ? 1 : 0);
    m_bAudio = on;
}

bool CSimStream::Audio() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bAudio;
}

uint64_t CSimStream::FrameUs() const { return 1000000u / m_setup.clip->byFrameRate; }

uint64_t CSimStream::LoopUs() const { return FrameUs() * m_setup.clip->video.size(); }

std::chrono::microseconds CSimStream::IntervalLocked() const {
    uint64_t us = FrameUs();
    if (Kind() == StreamKind::Playback) {
        // Fast playback sends one key frame per clip loop, so the loop length is divided by
        // 2^level. For example, 25 fps and a 50-frame clip give 40000 us per frame and a 2000000
        // us loop: level 2 sends a key frame every 500000 us (4x), and level -2 sends a frame
        // every 160000 us.
        int level = LevelOf(m_bySpeedCode);
        if (level > 0) us = LoopUs() >> level;
        if (level < 0) us <<= -level;
    }
    return std::chrono::microseconds(us);
}

uint32_t CSimStream::Control(uint32_t command, uint32_t value) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Every command is recorded, including the ones rejected below.
        m_info.controls.emplace_back(command, value);
        auto now = Clock::now();
        switch (command) {
            case PLAY_START:
            case PLAY_RESUME:
                // Resuming from pause makes the next slot due now instead of at a stale time.
                if (m_bPaused) m_tpNext = now;
                m_bPaused = false;
                break;
            case PLAY_STOP:
                m_bPaused = true;
                // Stop rewinds to the first span and clears the end, so a later start replays the
                // range.
                m_span = 0;
                m_qwMediaUs = m_setup.spans.empty() ? 0 : m_setup.spans.front().first;
                m_clipIndex = 0;
                m_bEnded = false;
                break;
            case PLAY_PAUSE:
                m_bPaused = true;
                break;
            case PLAY_SLOW:
            case PLAY_FAST: {
                // Speed moves one step per command and is clamped at the ends. For example, code 7
                // (level -1) with FAST gives level 0, which is code 0, and code 6 with FAST stays
                // 6.
                int level = LevelOf(m_bySpeedCode) + (command == PLAY_FAST ? 1 : -1);
                m_bySpeedCode = CodeOf(std::clamp(level, -6, 6));
                break;
            }
            case PLAY_SPEED:
                if (value > kMaxSpeedCode) return kResultWrongParam;
                m_bySpeedCode = static_cast<uint8_t>(value);
                break;
            case PLAY_PREV_IFRAME:
            case PLAY_NEXT_IFRAME:
                JumpLocked(command == PLAY_NEXT_IFRAME);
                break;
            case PLAY_STEP:
                m_bPaused = true;
                // Step pauses the stream and sends exactly one slot through the one-shot path.
                m_bOneShot = true;
                break;
            default:
                return kResultWrongParam;
        }
        // A faster speed can pull the next slot earlier, so leaving a slow speed does not wait out
        // the old long interval. A slower speed keeps the current due time.
        if (command == PLAY_SLOW || command == PLAY_FAST || command == PLAY_SPEED)
            m_tpNext = std::min(m_tpNext, now + IntervalLocked());
    }
    // The run loop recomputes its wait from the new state.
    Wake();
    return kResultOk;
}

void CSimStream::JumpLocked(bool forward) {
    const auto& spans = m_setup.spans;
    if (spans.empty()) return;
    if (forward) {
        // The first key frame at or after the next frame.
        size_t span = m_span, clipIndex = m_clipIndex;
        uint64_t media = m_qwMediaUs;
        uint64_t at = 0;
        // The search moves m_span, m_qwMediaUs and m_clipIndex as it goes, so they are restored
        // when no later key frame exists.
        if (!NextPlaybackPositionLocked(true, &at)) {
            m_span = span;  // none: the position stays
            m_qwMediaUs = media;
            m_clipIndex = clipIndex;
            return;
        }
    } else {
        // The last key frame before the frame shown last, held at the start
        // of its recording.
        m_span = std::min(m_span, spans.size() - 1);
        uint64_t start = spans[m_span].first;
        uint64_t shown = m_info.qwVideoFramesSent > 0 ? m_qwLastVideoUs : m_qwMediaUs;
        // Key frames sit at whole loops from the span start. For example, with start 0, a 2000000
        // us loop and a last shown frame at 4000000, (3999999 / 2000000) * 2000000 gives 2000000,
        // the key frame before the shown one; a last shown frame at 4000040 gives 4000000.
        m_qwMediaUs = shown <= start ? start : start + (shown - start - 1) / LoopUs() * LoopUs();
    }
    m_clipIndex = 0;
    m_bEnded = false;
    // Both directions restart the clip at a key frame and send one slot at once, even when paused.
    m_bOneShot = true;
}

bool CSimStream::NextPlaybackPositionLocked(bool fast, uint64_t* at) {
    const auto& spans = m_setup.spans;
    while (m_span < spans.size()) {
        auto [start, end] = spans[m_span];
        uint64_t t = std::max(m_qwMediaUs, start);
        if (fast) {
            uint64_t loop = LoopUs();
            // The position is rounded up to the next whole loop from the span start. For example,
            // with span [0, 5000000] and a 2000000 us loop, position 2040000 gives 4000000, while
            // 4040000 gives 6000000, which is past the end, so the next span is tried.
            t = start + (t - start + loop - 1) / loop * loop;
        }
        if (t <= end) {
            if (t != m_qwMediaUs) m_clipIndex = 0;  // a jump lands on a key frame
            m_qwMediaUs = t;
            *at = t;
            return true;
        }
        // Moving to a new span starts at its first frame. When no span is left, m_span stays at
        // spans.size() and false is returned.
        if (++m_span < spans.size()) {
            m_qwMediaUs = spans[m_span].first;
            m_clipIndex = 0;
        }
    }
    return false;
}

void CSimStream::PushFrameLocked(uint8_t type, const std::vector<uint8_t>& payload, uint64_t timeStamp) {
    SimFrameHead head = SimFrameHead::OfClip(*m_setup.clip, type, m_setup.info.byChannel, m_bAudio);
    // The frame number is a byte and wraps from 255 to 0. The index keeps counting, and faults are
    // matched against the index.
    head.byFrameNo = m_byNextFrameNo++;
    head.dwPayloadLen = static_cast<uint32_t>(payload.size());
    head.qwTimeStamp = timeStamp;
    OutFrame frame;
    frame.index = m_qwNextIndex++;
    frame.bVideo = type != FRAME_AUDIO;
    frame.bKey = type == FRAME_I;
    frame.byFrameNo = head.byFrameNo;
    frame.qwTimeStamp = timeStamp;
    auto bytes = head.Encode();
    frame.bytes.reserve(bytes.size() + payload.size());
    frame.bytes.assign(bytes.begin(), bytes.end());
    frame.bytes.insert(frame.bytes.end(), payload.begin(), payload.end());
    m_pending.push_back(std::move(frame));
}

bool CSimStream::MakeSlotLocked(Clock::time_point now, bool* rangeEnded) {
    bool oneShot = m_bOneShot;
    if (!oneShot) {
        if (m_bPaused || m_bEnded || now < m_tpNext) return false;
        // When more than kMaxLag behind, the schedule restarts at now instead of sending the
        // missed slots in a burst.
        if (now - m_tpNext > kMaxLag) m_tpNext = now;
    }
    m_bOneShot = false;
    const SimMediaClip& clip = *m_setup.clip;
    if (m_bKeyRequested) {
        m_clipIndex = 0;
        m_bKeyRequested = false;
    }
    uint64_t timeStamp = 0;
    size_t index = m_clipIndex;
    bool audio = m_bAudio;
    if (Kind() == StreamKind::Live) {
        // The time the frame was due, as a camera stamps its capture: frames
        // a late thread sends in a burst keep their spacing.
        timeStamp = LiveStampLocked(oneShot ? now : m_tpNext);
        m_clipIndex = (m_clipIndex + 1) % clip.video.size();
    } else {
        bool fast = FastLocked();
        if (!NextPlaybackPositionLocked(fast, &timeStamp)) {
            m_bEnded = true;
            m_info.bRangeEnded = true;
            *rangeEnded = true;
            return false;
        }
        // At fast speeds each slot sends the clip's key frame and advances the position by a whole
        // loop; otherwise it advances by one frame.
        index = fast ? 0 : m_clipIndex;
        m_qwMediaUs = timeStamp + (fast ? LoopUs() : FrameUs());
        m_clipIndex = fast ? 0 : (index + 1) % clip.video.size();
        m_qwLastVideoUs = timeStamp;
        // In playback, audio is sent only at normal speed and never for a step or a jump.
        audio = audio && m_bySpeedCode == 0 && !oneShot;
    }
    PushFrameLocked(index == 0 ? FRAME_I : FRAME_P, clip.video[index], timeStamp);
    if (audio) PushFrameLocked(FRAME_AUDIO, clip.audio, timeStamp);
    // A one-shot slot schedules from now, so the next paced slot follows one interval after it.
    m_tpNext = (oneShot ? now : m_tpNext) + IntervalLocked();
    return true;
}

uint64_t CSimStream::LiveStampLocked(Clock::time_point due) {
    if (!m_liveBase) m_liveBase.emplace(due, WallClockUs());
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(due - m_liveBase->first).count();
    // Later frames keep their spacing from the first. For example, a base wall time of 1000000 us
    // and a frame due 40 ms after the first give 1040000. A due time before the base gives the
    // base.
    return m_liveBase->second + static_cast<uint64_t>(std::max<int64_t>(since, 0));
}

int CSimStream::WaitMsLocked(Clock::time_point now) const {
    auto until = [now](Clock::time_point t) {
        // The wait is rounded up so the loop never wakes just before a due time and spins.
        return static_cast<int>(std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(t - now).count()));
    };
    // Returns a poll timeout: -1 waits only for input, the eventfd or the stop, and 0 means frames
    // are ready now.
    if (m_bSilentForGood) return -1;
    if (now < m_tpSilentUntil) return until(m_tpSilentUntil);
    if (!m_pending.empty() || m_bOneShot) return 0;
    if (m_bPaused || m_bEnded) return -1;
    return until(m_tpNext);
}

bool CSimStream::ServeDue(CSimConnection& conn, const RangeEndFn& onRangeEnd) {
    for (;;) {
        OutFrame frame;
        std::vector<uint8_t> junk;
        bool close = false;
        size_t partial = 0;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            auto now = Clock::now();
            // Nothing is sent during a silence; a frame already made stays pending.
            if (m_bSilentForGood || now < m_tpSilentUntil) return true;
            bool rangeEnded = false;
            if (m_pending.empty() && !MakeSlotLocked(now, &rangeEnded)) {
                if (!rangeEnded) return true;
                SimStreamInfo info = m_info;
                // The lock is released first so the callback can use this stream's own locked
                // calls without deadlock.
                lock.unlock();
                onRangeEnd(info);
                return true;
            }
            OutFrame& next = m_pending.front();
            for (auto it = m_faults.begin(); it != m_faults.end() && it->dwFrame <= next.index;) {
                if (it->dwFrame < next.index) {  // its frame is gone (a stop, a rewind)
                    it = m_faults.erase(it);
                    continue;
                }
                StreamFaultAt fault = *it;
                it = m_faults.erase(it);
                switch (fault.eFault) {
                    case StreamFault::Silence:
                        // The frame waits for the end of the silence; faults
                        // after this one apply to it then.
                        if (fault.dwValue == 0)
                            m_bSilentForGood = true;
                        else
                            m_tpSilentUntil = now + std::chrono::milliseconds(fault.dwValue);
                        // Nothing is made while the device is silent: the
                        // next frame is due when the silence ends.
                        m_tpNext = std::max(m_tpNext, m_tpSilentUntil);
                        return true;
                    case StreamFault::FrameNoGap:
                        // This frame and the next frames made, audio included, are dropped until
                        // the count runs out. For example, a value of 3 drops three frames, so
                        // three frame numbers go missing at the receiver.
                        m_dwWithhold = std::max<uint32_t>(1, fault.dwValue);
                        break;
                    case StreamFault::Junk:
                        // The junk goes out just before this frame.
                        junk = JunkBytes(fault.dwValue == 0 ? kDefaultJunk : fault.dwValue);
                        break;
                    case StreamFault::A3Successor:
                        // Overwrites byte 3 of the encoded frame header.
                        next.bytes[3] = FRAME_A3;
                        break;
                    case StreamFault::Close:
                        close = true;
                        // Only the frame's first dwValue bytes are sent, capped at its size, and
                        // then the connection is closed.
                        partial = std::min<size_t>(fault.dwValue, next.bytes.size());
                        break;
                }
            }
            // The frame is taken out under the lock; the send below runs unlocked so a slow peer
            // does not hold up control commands.
            frame = std::move(next);
            m_pending.pop_front();
            if (m_dwWithhold > 0) {
                --m_dwWithhold;
                continue;
            }
        }
        if (!junk.empty() && !conn.SendRaw(junk.data(), junk.size())) return false;
        if (close) {
            if (partial > 0) conn.SendRaw(frame.bytes.data(), partial);
            conn.Close();
            return false;
        }
        if (!conn.SendRaw(frame.bytes.data(), frame.bytes.size())) return false;
        // Counters change only after a complete send, so withheld, cut or failed frames are never
        // counted.
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_info.qwFramesSent;
        if (frame.bVideo) ++m_info.qwVideoFramesSent;
        if (frame.bKey) ++m_info.qwKeyFramesSent;
        m_info.byLastFrameNo = frame.byFrameNo;
        m_info.qwLastTimeStamp = frame.qwTimeStamp;
    }
}

void CSimStream::Run(CSimConnection& conn, const RangeEndFn& onRangeEnd) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The first slot is due after the configured first-frame delay.
        m_tpNext = Clock::now() + std::chrono::milliseconds(m_setup.dwFirstFrameDelayMs);
        m_info.bRunning = true;
    }
    for (;;) {
        int waitMs = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            waitMs = WaitMsLocked(Clock::now());
        }
        CSimSocket::Wake wake = conn.WaitAny(m_eventFd, waitMs);
        if (wake == CSimSocket::Wake::Stopped) break;
        // Anything the client sends on a data connection is read and dropped; false means the
        // client closed.
        if (wake == CSimSocket::Wake::Input && !conn.DrainInput()) break;
        if (wake == CSimSocket::Wake::Event) {
            uint64_t count = 0;
            // Reading resets the counter. The eventfd is non-blocking, so reading an empty counter
            // returns at once.
            while (read(m_eventFd, &count, sizeof(count)) < 0 && errno == EINTR) {
            }
        }
        // ServeDue runs after every wake, since a timeout means a slot is due.
        if (conn.Closing() || !ServeDue(conn, onRangeEnd)) break;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_info.bRunning = false;
}

}  // namespace devsim
