#pragma once
// One live or playback stream: its position, speed, pause and faults, and the
// loop that paces its frames onto the data connection. The loop runs on the
// connection's own thread (Run); commands that arrive on other connections
// reach it through the thread-safe calls below, which wake it through an
// eventfd of its own.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SimStreamTypes.h"

namespace devsim {

class CSimConnection;

class CSimStream {
public:
    struct Setup {
        SimStreamInfo info;  // who and what: kind, channel, stream, socket value, user, request, range
        std::shared_ptr<const SimMediaClip> clip;
        bool bAudio = true;
        // Playback: the recorded stretches to play, in order, within the range.
        std::vector<std::pair<uint64_t, uint64_t>> spans;
        uint8_t byFirstFrameNo = 1;
        std::vector<StreamFaultAt> faults;
        uint32_t dwFirstFrameDelayMs = 0;  // nothing is sent before then
    };
    using RangeEndFn = std::function<void(const SimStreamInfo&)>;

    explicit CSimStream(Setup setup);
    ~CSimStream();
    CSimStream(const CSimStream&) = delete;
    CSimStream& operator=(const CSimStream&) = delete;

    bool Valid() const { return m_eventFd >= 0; }

    // Serves the stream until its connection ends or the simulator stops;
    // onRangeEnd runs (on this thread) when a playback has played its range.
    void Run(CSimConnection& conn, const RangeEndFn& onRangeEnd);

    // From any thread.
    StreamKind Kind() const { return m_setup.info.eKind; }
    uint32_t ClientSocket() const { return m_setup.info.dwClientSocket; }
    const std::string& User() const { return m_setup.info.strUser; }
    SimStreamInfo Info() const;
    void RequestKeyFrame();
    void MarkStopRequested();
    void SetAudio(bool on);
    bool Audio() const;
    // A playback control command; the device's result code.
    uint32_t Control(uint32_t command, uint32_t value);

    static constexpr uint8_t kMaxSpeedCode = 12;

private:
    using Clock = std::chrono::steady_clock;
    struct OutFrame {
        uint64_t index = 0;  // in sending order, from 0
        std::vector<uint8_t> bytes;
        bool bVideo = false;
        bool bKey = false;
        uint8_t byFrameNo = 0;
        uint64_t qwTimeStamp = 0;
    };
    enum class Step { Wait, Sent, Ended };

    int WaitMsLocked(Clock::time_point now) const;
    // Sends what is due now; false when the connection is gone.
    bool ServeDue(CSimConnection& conn, const RangeEndFn& onRangeEnd);
    // Makes the next slot's frames (video, then audio) when one is due; false
    // when nothing is due now.
    bool MakeSlotLocked(Clock::time_point now, bool* rangeEnded);
    // The wall-clock time of a live frame due at `due`.
    uint64_t LiveStampLocked(Clock::time_point due);
    bool NextPlaybackPositionLocked(bool fast, uint64_t* at);
    void PushFrameLocked(uint8_t type, const std::vector<uint8_t>& payload, uint64_t timeStamp);
    std::chrono::microseconds IntervalLocked() const;
    bool FastLocked() const { return m_bySpeedCode >= 1 && m_bySpeedCode <= 6; }
    uint64_t FrameUs() const;
    uint64_t LoopUs() const;
    void JumpLocked(bool forward);
    void Wake();

    const Setup m_setup;
    int m_eventFd = -1;  // owned

    mutable std::mutex m_lock;  // guards everything below
    SimStreamInfo m_info;
    std::deque<OutFrame> m_pending;  // made, not yet on the wire
    std::vector<StreamFaultAt> m_faults;  // not yet applied
    Clock::time_point m_tpNext;      // when the next slot is due
    // Live stamps: the first live frame's due time and its wall-clock time.
    std::optional<std::pair<Clock::time_point, uint64_t>> m_liveBase;
    Clock::time_point m_tpSilentUntil;
    bool m_bSilentForGood = false;
    uint32_t m_dwWithhold = 0;       // frames of a gap still to drop
    uint64_t m_qwNextIndex = 0;
    uint8_t m_byNextFrameNo = 1;
    size_t m_clipIndex = 0;
    bool m_bKeyRequested = false;
    bool m_bOneShot = false;         // send one slot now, even paused
    bool m_bAudio = true;
    bool m_bPaused = false;
    uint8_t m_bySpeedCode = 0;
    // Playback position: the recorded time of the next frame in span m_span.
    size_t m_span = 0;
    uint64_t m_qwMediaUs = 0;
    uint64_t m_qwLastVideoUs = 0;
    bool m_bEnded = false;
};

}  // namespace devsim
