#pragma once
// Live view and remote playback of one device session: starts each stream
// on a TCP connection of its own, hands the connection to the device's
// stream receiver, and controls and stops the streams over the session's
// command connection.
//
// Stops end the stream here first, whatever the device then answers: the
// caller's handle is gone from the manager's map by then, so a stream kept
// after a refused stop could never be reached again. The device is told on
// the command connection with the base's quick request: a short wait for
// the answer, and none while an earlier stop has gone unanswered for as
// long and no answer has come since, so that a device that has stopped
// answering costs one short wait and not one per stream, while a device
// that answers late has its late answers taken out of the way of later
// requests. The key-frame request of a start is best effort: its answer
// coming late does not make the device silent, and a start without waiting
// does not wait for it at all. Unlike the other stop-type
// requests these are bounded from the first: a device that stops answering
// is noticed by the heartbeat only seconds later, and the client stops
// sixteen panes at once.
//
// A start without waiting whose answer has not come is not waited for by
// its stop: the stream ends here at once, and the receiver's start watch
// ends the start once its answer has come or its wait is over, telling the
// device to stop what it may have begun (StopEndedStart). The same watch
// ends a start that went unanswered while its caller still holds it.
//
// The session's end (its logout, or the heartbeat losing the device) ends
// every stream without telling the device, but not its handle: each is
// handed, as soon as it has ended, to the table of ended handles
// (CEndedHandles, the manager's) as a CEndedStream with its ended
// recording, so that its stop still frees it (true) and its recording's
// stop still says whether the file is whole. A stop or recording stop that
// no longer finds its stream here looks there, so that one that met the
// stream's end on its way still finds it.
//
// Threads: every operation runs on the caller's thread; the receiver (made
// at the first start, kept until the session ends) has its own threads.
// m_recvLock guards the receiver pointer only; the table of ended handles
// has its own lock and is set before the first start.
//
// A playback whose range ends at once is ended by the device on the command
// connection right after it answered the start: that end names the stream's
// socket before the start has handed it to the receiver. A socket whose
// start is in flight is kept in m_starting, and the end's lookup waits for
// that start to settle (one request's wait at most) instead of naming no
// playback.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ORV_Net_SDK.h"
#include "core/QVMX_Cmd.h"
#include "session/CEndedHandles.h"
#include "session/CNMProtocolBase.h"
#include "stream/CStreamRecv.h"

class CNMPreviewProtocol : public virtual CNMProtocolBase {
public:
    // The answer wait of a stop and of the key-frame request of a start.
    static constexpr uint32_t kQuickAnswerMs = WaitBounds::Ms(WaitBounds::kStopAnswerWait);

    CNMPreviewProtocol() = default;
    // Ends every stream of the session locally.
    ~CNMPreviewProtocol() override;

    // Live-view handle, or 0 with the last error set. info->sock receives
    // the stream connection's socket.
    uint32_t StartRealPlay(uint8_t channel, HWND window, ORV_Net_RealPlayInfo_t* info, ORV_Net_RealDataCB fn,
                           void* user, uint32_t mode);
    uint32_t StartPlayBack(uint8_t channel, HWND window, ORV_Net_PlayBackInfo_t* info, ORV_Net_RealDataCB fn,
                           void* user);
    // False with 162 for an unknown handle; otherwise the stream has ended
    // here and the result says whether the device acknowledged the stop
    // (true at once for a start still in flight, which the library ends,
    // for one that failed, and for one the session's end has ended, which
    // is freed from the table of ended handles).
    bool StopRealPlay(uint32_t handle);
    bool StopPlayBack(uint32_t handle);
    bool IFrameMake(uint32_t handle);
    bool RealPlayAudioSwitch(uint32_t handle, uint8_t on);
    bool RealPlayAudioStatusGet(uint32_t handle, uint8_t* on);
    bool PlayBackAudioSwitch(uint32_t handle, uint8_t on);
    bool PlayBackAudioStatusGet(uint32_t handle, uint8_t* on);
    bool SetPlaySpeed(uint32_t handle, uint32_t command, uint32_t value);
    bool PlayBackCurrentTimeGet(uint32_t handle, QVMX_Time_t* out);
    // A start without waiting that failed: the device's result (170 when
    // the device closed the connection unanswered), or 173 once its wait
    // is over unanswered; 0 otherwise.
    uint32_t StreamStartError(uint32_t handle);

    // Without device requests: every live view (playback) ends here and is
    // handed to the table of ended handles.
    bool StopAllRealPlay();
    bool StopAllPlayBack();
    // Where the streams this session ends go: the manager's table, shared
    // by every session, set before the first start (by default, a table of
    // the session's own).
    void ShareEndedHandles(std::shared_ptr<CEndedHandles> ended);
    const std::shared_ptr<CEndedHandles>& EndedHandles() const { return m_ended; }
    uint32_t FindPlayBackBySocket(uint32_t socket);
    // onFailure: see CPreProcChannel::StartSave.
    bool DataSaveStart(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format, SaveFailedFn onFailure = {});
    bool DataSaveStop(uint32_t handle);
    bool DrawCBRegister(uint32_t handle, ORV_Player_DrawCB fn, void* user);
    ORV_Player_VideoHandle_t GetDisplayHandle(uint32_t handle);
    ORV_Decoder_VideoHandle_t GetVideoDecoderHandle(uint32_t handle);
    // The stop of a live view (type 0: its recording, then the stream) or
    // playback (type 1) when the manager ends the device's operations;
    // other types are not this class's.
    void StopStreamOperation(uint32_t type, uint32_t handle);

    // The receiver, for tests; null before the first start.
    std::shared_ptr<CStreamRecv> GetStreamRecv();

private:
    std::shared_ptr<CStreamRecv> Receiver(bool create);
    // The stream of a handle, or null with 162.
    std::shared_ptr<CStreamEntry> FindEntry(uint32_t handle);
    using AttachFn =
        std::function<std::shared_ptr<CStreamEntry>(CStreamRecv& recv, int socket, StartAnswerWait answer)>;
    // A new stream connection with its start request (made by `request`
    // from the socket) sent, and for block answered, handed to the receiver
    // by `attach` (without block, with the answer to read off the stream);
    // null on any failure, the connection closed.
    std::shared_ptr<CStreamEntry> OpenStream(QVMX_Cmd_e cmd, uint8_t channel, bool block,
                                             const std::function<std::vector<uint8_t>(int)>& request,
                                             const AttachFn& attach);
    bool SendStart(int s, QVMX_Cmd_e cmd, uint8_t channel, const std::vector<uint8_t>& request, bool block);
    bool StopStream(uint32_t handle, QVMX_Cmd_e cmd, uint8_t kind);
    // A request about a stream on the command connection: its socket, then
    // `extra`; the answer's data (at most cap bytes) into answer.
    bool StreamRequest(const CStreamEntry& entry, QVMX_Cmd_e cmd, const std::vector<uint8_t>& extra,
                       uint8_t* answer = nullptr, int* answerLen = nullptr);
    // A stop or key-frame request about a stream, with the short wait of
    // the base's quick requests; the key-frame request of a start is a
    // best-effort one.
    bool QuickStreamRequest(QVMX_Cmd_e cmd, const CStreamEntry& entry, bool bestEffort = false);
    // The receiver's start watch: the stop of a stream whose start the
    // library ended.
    void StopEndedStart(const CStreamEntry& entry);
    bool AudioStatus(uint32_t handle, QVMX_Cmd_e cmd, uint8_t* on);
    void SetStarting(int socket, bool starting);
    void EndAllOfKind(uint8_t kind);

    std::mutex m_recvLock;
    std::shared_ptr<CStreamRecv> m_recv;  // guarded by m_recvLock
    std::shared_ptr<CEndedHandles> m_ended = std::make_shared<CEndedHandles>();  // never null
    std::mutex m_startLock;
    std::condition_variable m_startSettled;
    std::vector<int> m_starting;  // guarded by m_startLock
};
