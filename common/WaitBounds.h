#pragma once
// How long the libraries wait, in one place. Each wait a caller can meet is
// a sum of the named parts below, and the times include/ORV_Net_SDK.h states
// are these sums: the waits test reads every stated figure back from the
// header and compares it with its bound here, so that a part changed here
// shows where the header no longer says what the library does.
//
// The parts are what the classes wait with; the bounds at the end are what
// a caller sees of them. The local ends of threads (the joins) are bounds
// only for a thread that does not end as it should: each of them does
// nothing longer than one read or one write, so they do not add up in a
// caller's wait, but they are counted where a call may meet them.
//
// Waits for a callback in progress have no bound here: they last as long as
// the caller's own callback (the header lists the calls that wait for one).
#include <chrono>
#include <cstdint>

namespace WaitBounds {

using std::chrono::milliseconds;

// --- Waits for the device

// What a request asks the device for, in whole seconds.
inline constexpr milliseconds kRequestTimeout{5000};
// What a socket wait adds to a time-out, so that an answer that is late by
// a scheduling delay still counts.
inline constexpr milliseconds kSocketSlack{200};
// The socket wait of a time-out: taken in whole seconds (at least one), and
// the slack.
constexpr milliseconds SocketWait(milliseconds timeout) {
    const auto seconds = timeout.count() / 1000;
    return milliseconds((seconds < 1 ? 1 : seconds) * 1000) + kSocketSlack;
}
// A call's wait for its answer: 5.2 s.
inline constexpr milliseconds kAnswerWait = SocketWait(kRequestTimeout);
// A heartbeat's time-out.
inline constexpr milliseconds kHeartTimeout{1000};
// The wait for each packet of a search, a log search or a configuration
// file's transfer on a connection of its own.
inline constexpr milliseconds kPacketTimeout{5000};
inline constexpr milliseconds kPacketWait = SocketWait(kPacketTimeout);
// Once a message's head has come, the wait for the rest of it on a
// long-lived connection, and for each further part of a framed message.
inline constexpr milliseconds kMessageRest{1000};
inline constexpr milliseconds kFramePartWait{5000};
// An answer that comes after its call stopped waiting is set aside this
// long more, before a later call of the same command goes out.
inline constexpr milliseconds kLateAnswerMargin{500};
// A stop's wait for the device's answer (the stop's half second); a start's
// key-frame request waits no longer either.
inline constexpr milliseconds kStopAnswerWait{500};
// A download's wait for its next data.
inline constexpr milliseconds kDownloadTimeout{10000};
inline constexpr milliseconds kDownloadWait = SocketWait(kDownloadTimeout);

// --- Local ends

// A thread's stop polls whether it ended every kThreadPoll.
inline constexpr milliseconds kThreadPoll{10};
// The threads of a stream, a socket set, a file playback and a start watch
// end within one read or one quick request: their join is bounded so.
inline constexpr int kThreadStopPolls = 300;
inline constexpr milliseconds kThreadJoin = kThreadPoll * kThreadStopPolls;
// A download's or upgrade's worker may be in a whole wait for data.
inline constexpr int kWorkerStopPolls = 1000;
inline constexpr milliseconds kWorkerJoin = kThreadPoll * kWorkerStopPolls;
// A stream's stop waits this long for the receive thread to let go of its
// socket; the thread does nothing that could take longer than one read.
inline constexpr milliseconds kSocketLetGo{2000};
// A playback looked up by its socket while its start is still waiting for
// the answer: the start's whole wait and a margin for setting the stream up.
inline constexpr milliseconds kStartSettleMargin{800};
inline constexpr milliseconds kStartSettleWait = kAnswerWait + kStartSettleMargin;

// --- Recording writers (a slow or stalled disk)

// A recording's start waits for the disk to create its file.
inline constexpr milliseconds kRecorderOpenWait{1000};
// A recording's start onto a file an earlier writer still holds waits for
// that writer.
inline constexpr milliseconds kRecorderClaimWait{500};
// A recording's stop waits for its writer to complete the file, less the
// time the writer has already been blocked in its current write.
inline constexpr milliseconds kRecorderStopWait{900};
// The last cleanup waits for the writers of the recordings it ended.
inline constexpr milliseconds kCleanupWriterWait{2000};

// --- Display and clock

// A display counts as showing video while it drew within this window.
inline constexpr milliseconds kHaveVideoWindow{2000};
// Device times that jump by more than this start the live clock anew.
inline constexpr milliseconds kClockMaxJump{1000};
// A lead or lag of the live clock that lasts this long is taken up.
inline constexpr milliseconds kClockDriftWindow{1000};

// --- What a caller meets

// Any call that asks the device (after another thread's call on the same
// command connection, up to that call's own wait).
inline constexpr milliseconds kCallBound = kAnswerWait;
// A login: three connections (commands, events, heartbeat), each within the
// connect time-out, and three answers (the login's, the event connection's
// and the user list's).
constexpr milliseconds LoginBound(milliseconds connect) { return 3 * (connect + kAnswerWait); }
// A stream's stop: the device's answer; the ends of the receive thread's
// hold on the socket and of the stream's two threads count only for a
// thread that does not end.
inline constexpr milliseconds kStreamStopDeviceWait = kStopAnswerWait;
inline constexpr milliseconds kStreamStopBound = kStreamStopDeviceWait + kSocketLetGo + 2 * kThreadJoin;
// The stop of a stream started without waiting whose answer has not come:
// at once. The library then ends that start by itself within the start's
// wait and a stop's wait for the device.
inline constexpr milliseconds kUnansweredStartStop{0};
inline constexpr milliseconds kStartWatchEnd = kAnswerWait + kStopAnswerWait;
// A recording's stop, whatever the disk does.
inline constexpr milliseconds kRecordingStopBound = kRecorderStopWait;
// A logout: its answer (none once the device missed a request).
inline constexpr milliseconds kLogoutBound = kAnswerWait;
// The last cleanup: every device's logout at once, then the writers of the
// recordings it ended.
inline constexpr milliseconds kCleanupBound = kLogoutBound + kCleanupWriterWait;

static_assert(kRecordingStopBound <= milliseconds(1000), "a recording's stop returns within a second");
static_assert(kStopAnswerWait < kAnswerWait);

// The count of a duration in microseconds, for the clock's integer times.
constexpr int64_t Us(milliseconds ms) { return std::chrono::microseconds(ms).count(); }
// ... and in milliseconds, for the classes that take a uint32_t or int.
constexpr uint32_t Ms(milliseconds ms) { return static_cast<uint32_t>(ms.count()); }

}  // namespace WaitBounds
