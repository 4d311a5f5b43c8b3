#pragma once
// Local playback of recording files (frames as the device sends them, as
// written by real-data saving and by record downloads). Each open file is
// indexed, then read frame by frame on one reader thread shared by every
// open file, paced by its own CPlayClock at its speed, and handed to the
// embedded CStreamPreProc, which decodes and shows it in the caller's
// window like a live stream (its display made on the GUI thread).
//
// File states: 1 playing, 2 stopped or at the end, 3 paused, 4 playing
// after a resume. At twice normal speed and faster only key frames are
// shown; audio plays at normal speed only.
//
// Threads and locks: m_lock (recursive) guards the file table and every
// file record; the reader thread holds it for one pass over all files, so
// a call waits at most one pass. Lock order: m_lock, then the
// pre-processor's locks; no pre-processing thread takes m_lock.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CCritSec.h"
#include "CThread.h"
#include "ORV_Net_SDK.h"
#include "recfile/CPlayClock.h"
#include "recfile/CRecFileReader.h"
#include "stream/CStreamPreProc.h"
#include "stream/StreamMediaApi.h"

class CFileDataRecv {
public:
    static constexpr uint32_t kStatePlaying = 1;
    static constexpr uint32_t kStateStopped = 2;
    static constexpr uint32_t kStatePaused = 3;
    static constexpr uint32_t kStateResumed = 4;
    static constexpr size_t kMaxPath = 1023;
    static constexpr uint32_t kSlowest = 125;
    static constexpr uint32_t kFastest = 32000;

    explicit CFileDataRecv(const StreamMediaApi& api = RealMediaApi());
    ~CFileDataRecv();
    CFileDataRecv(const CFileDataRecv&) = delete;
    CFileDataRecv& operator=(const CFileDataRecv&) = delete;

    // A new handle playing the file at once, or 0 with the last error set:
    // 163 for a null, empty or too long path, 174 for a file that cannot be
    // read, is not a regular file or holds no whole frame, and the
    // pre-processor's errors.
    uint32_t RecPlayStart(HWND window, const char* path);
    // Calls on a handle that is not open fail without an error of their own.
    bool RecPlayStop(uint32_t handle);
    // command: ORV_Net_PlayCtrl_e; value: the speed code of NET_PLAY_SPEED.
    bool RecPlayCtrl(uint32_t handle, uint32_t command, uint32_t value);
    // position: a fraction of the file length, clamped to [0, 1]; NaN is
    // refused (163). Playing goes on from the first key frame at or after
    // it, or ends when there is none; in a file without a key frame that
    // can be played, from the first frame at or after it.
    bool RecPlayPosSet(uint32_t handle, float position);
    bool RecPlayPosGet(uint32_t handle, float* position);
    // path (may be null): at least 1024 bytes.
    bool RecPlayCurInfoGet(uint32_t handle, char* path, uint32_t* speedCode, uint32_t* state);
    bool RecPlayTotleTimeGet(uint32_t handle, uint32_t* seconds);
    bool RecPlayPlayedTimeGet(uint32_t handle, uint32_t* seconds);
    bool Has(uint32_t handle);
    ORV_Player_VideoHandle_t GetDisplayHandle(uint32_t handle);
    ORV_Decoder_VideoHandle_t GetVideoDecoderHandle(uint32_t handle);
    size_t Count();
    CStreamPreProc& PreProc() { return m_preProc; }

private:
    // One open file; every field guarded by m_lock.
    struct RecPlayFile {
        uint32_t dwHandle = 0;
        std::string strPath;
        CRecFileReader reader;
        RecFileIndex index;
        uint64_t qwLastFrame = 0;  // offset of the last frame handed on
        uint64_t qwRead = 0;       // offset of the next frame to read
        uint32_t dwState = kStateStopped;
        uint64_t qwCurrentTime = 0;  // time stamp of the last frame handed on
        std::vector<uint8_t> frame;  // the frame read and not yet handed on (header, payload)
        bool bLoaded = false;
        CPlayClock clock;
    };
    enum class Step { Handed, NotDue, NoFrame };

    RecPlayFile* Find(uint32_t handle);
    // Reads the frame at the read offset, past damage and empty frames;
    // false when there is none to hand on now (at the end: state 2).
    bool Load(RecPlayFile& f);
    Step HandOn(RecPlayFile& f);
    // Hands frames on until a picture went, for the commands that show one.
    void ShowNext(RecPlayFile& f);
    static bool NextKey(const RecPlayFile& f, uint64_t from, uint64_t* key);
    static bool NextFrameWithoutKeys(RecPlayFile& f, uint64_t from, uint64_t* at);
    static bool PrevKey(const RecPlayFile& f, uint64_t before, uint64_t* key);
    void EndOfFile(RecPlayFile& f);
    static uint32_t Seconds(uint64_t from, uint64_t to);

    static unsigned ThreadProc(void* context);
    void ReadLoop();
    // One pass over every file: whether any is playing, and whether a frame
    // was handed on.
    void Pass(bool* playing, bool* handed);
    void StopThread();

    CCritSec m_lock;
    std::map<uint32_t, std::unique_ptr<RecPlayFile>> m_files;  // guarded by m_lock

    CStreamPreProc m_preProc;  // ends after the reader thread
    std::atomic<bool> m_bRun{false};
    CThread m_thread;
};
