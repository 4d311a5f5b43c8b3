#pragma once
// The stream connections of one device: every live view and remote playback
// of the device has an entry here, named by its play handle. One thread,
// StreamRecvThread, waits (epoll) on all their sockets plus an eventfd and
// writes what arrives into each stream's frame assembler (after the answer
// of a start that did not wait for it, which the entry takes off the
// front); the embedded CStreamPreProc takes the frames on from there.
//
// A stream leaves the set in two steps: TakeStream removes it and waits
// until the receive thread has taken the set without it (the thread
// never touches a socket after that), so that the socket can be closed
// without another stream's new connection inheriting its number while the
// thread still watches it. A stop therefore never ends or disturbs the
// reception of the device's other streams.
//
// Starts that did not wait for their answer are ended by the library, not
// by their callers (CStreamEntry.h): a second thread, StreamStartThread,
// wakes when such a start leaves its flight or its wait is over, tells the
// device to stop what the start may have begun (through the session's
// function, SetStartEnd) and lets the connection go. A stop of a start in
// flight therefore returns at once (AbandonStart): the entry leaves the
// handles' map, its pipeline closes, and its socket stays watched (for the
// answer alone) until the start watch ends it.
//
// Threads and locks: m_lock guards the entry maps, the start watch's state
// and the set changes of the receive thread (CSocketSetThread), and is
// never held while a socket is read, a pipeline works or the device is
// told; it is taken before an entry's own lock. The receive thread owns
// its wait set and the 1 MiB buffer.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "CThread.h"
#include "ORV_Net_SDK.h"
#include "stream/CSocketSetThread.h"
#include "stream/CStreamEntry.h"
#include "stream/CStreamPreProc.h"
#include "stream/StreamMediaApi.h"

// A start whose answer is still to come on the stream's connection: its
// reader, when the start's own wait ends (OrvTickMs), and what tells its
// login of it (CStreamEntry::StartNoteFn).
struct StartAnswerWait {
    std::unique_ptr<CStartAnswer> reader;
    uint64_t qwDeadlineTick = 0;
    CStreamEntry::StartNoteFn note;
};

class CStreamRecv {
public:
    static constexpr size_t kRecvBufferSize = 1024 * 1024;
    // Tells the device to stop the stream of a start that the library
    // ended; on the start watch's thread.
    using StartEndFn = std::function<void(const CStreamEntry& entry)>;

    explicit CStreamRecv(const StreamMediaApi& api = RealMediaApi());
    ~CStreamRecv();
    CStreamRecv(const CStreamRecv&) = delete;
    CStreamRecv& operator=(const CStreamRecv&) = delete;

    // A live view on the connected socket: its entry (the socket now belongs
    // to it) or null with the socket still the caller's (an invalid
    // transport mode, or no pipeline: the last error says which). answer:
    // see StartAnswerWait (none: the start has been answered).
    std::shared_ptr<CStreamEntry> StartRealPlay(int socket, uint8_t channel, HWND window,
                                                const ORV_Net_RealPlayInfo_t* info, ORV_Net_RealDataCB fn,
                                                void* user, uint32_t mode, StartAnswerWait answer = {});
    // A remote playback; its data callback always gets frame records.
    std::shared_ptr<CStreamEntry> StartRecPlay(int socket, uint8_t channel, HWND window,
                                               const ORV_Net_PlayBackInfo_t* info, ORV_Net_RealDataCB fn, void* user,
                                               StartAnswerWait answer = {});

    // Removes the stream: reception ends, its pipeline is closed. The socket
    // stays open in the returned entry until the caller lets go of it (to
    // name it in a stop request first). Null when the handle is not here.
    std::shared_ptr<CStreamEntry> TakeStream(uint32_t handle);
    // TakeStream with the socket closed at once.
    bool StopStream(uint32_t handle);
    // The stop of a stream whose start is still the library's to end (in
    // flight, or unanswered and not yet ended): the handle is gone and
    // nothing of it is called back once this returns; the start watch ends
    // the start. False, with nothing done, for any other stream (stop it
    // with TakeStream) or a handle that is not here.
    bool AbandonStart(uint32_t handle);
    // Before the first start: how the start watch tells the device.
    void SetStartEnd(StartEndFn fn);
    // Ends the start watch (bounded, joined); before what SetStartEnd's
    // function uses goes. The starts it has not ended are closed with the
    // receiver.
    void StopStartWatch();
    // Every live view (kind 1) or playback (kind 2).
    bool StopAllRealPlay();
    bool StopAllRecPlay();
    bool CloseAllStreams();

    std::shared_ptr<CStreamEntry> FindStream(uint32_t handle);
    // The handles of every live view (kind 1), playback (kind 2) or stream
    // (kind 0).
    std::vector<uint32_t> Handles(uint8_t kind);
    // The handle of the first stream on that socket, or 0.
    uint32_t FindBySocket(uint32_t socket);
    size_t Count();
    CStreamPreProc& PreProc() { return m_preProc; }

private:
    // fill completes the entry before any other thread can see it.
    std::shared_ptr<CStreamEntry> AddStream(uint8_t kind, int socket, uint8_t channel, const PreProcConfig& config,
                                            const char* failText, StartAnswerWait answer,
                                            const std::function<void(CStreamEntry&)>& fill);
    void StopAllOfKind(uint8_t kind);
    // Receive thread, under m_lock: the entries to watch, their sockets.
    std::vector<int> RefreshPollSet();
    // Receive thread: one ready socket read into its assembler; false when
    // the connection has ended.
    bool ReadStream(CStreamEntry& entry);
    // Receive thread, after a pass over the ready sockets.
    void WakePreProc();
    // Receive thread: the entry's channel has a whole frame to take.
    void MarkReady(const CStreamEntry& entry);
    // A start without waiting began, left its flight or was abandoned:
    // the start watch looks again.
    void NoteStartChange();
    static unsigned StartWatchProc(void* context);
    void StartWatchLoop();
    // A start the watch ends, and whether its caller had abandoned it.
    struct EndingStart {
        std::shared_ptr<CStreamEntry> entry;
        CStreamEntry::StartEnd end;
        bool bAbandoned;
    };
    // With m_lock held by `lock`: the starts to end now, those abandoned
    // taken out of m_abandoned and of the receive thread's set; the next
    // deadline of a start still in flight (0: none).
    std::vector<EndingStart> TakeEndingStarts(std::unique_lock<std::mutex>& lock, uint64_t now,
                                              uint64_t* nextDeadline);
    // Start watch, without m_lock.
    static void EndStart(const EndingStart& ending, const StartEndFn& tell);

    CStreamPreProc m_preProc;  // destroyed after the receive thread has ended

    std::mutex m_lock;
    std::map<uint32_t, std::shared_ptr<CStreamEntry>> m_entries;  // guarded by m_lock
    // Starts in flight whose callers stopped them: watched for their
    // answer until the start watch ends them.
    std::map<uint32_t, std::shared_ptr<CStreamEntry>> m_abandoned;  // guarded by m_lock
    // The start watch's state, guarded by m_lock.
    std::condition_variable m_startCv;
    uint64_t m_qwStartChanges = 0;
    bool m_bWatchRun = false;
    StartEndFn m_startEnd;
    CThread m_startWatch;
    std::vector<std::shared_ptr<CStreamEntry>> m_watched;         // receive thread
    std::unique_ptr<uint8_t[]> m_buffer;                          // receive thread
    // Receive thread: the channels a pass left a whole frame in.
    std::vector<std::shared_ptr<CPreProcChannel>> m_ready;
    CSocketSetThread m_recv;  // stopped first: its hooks use everything above
};
