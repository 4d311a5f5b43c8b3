#pragma once
// Live and playback streams of the simulated recorder: the records a test
// uses to shape them and to see what happened (CDeviceSimulator holds the
// calls).
//
// Live view (CMD_REALPLAY_START, the first message of a new connection; data:
// the 11-byte request: u8 stream (1 main, 2 sub), u8 passed through, u32
// transport mode (only 0 is served), u32 the client's socket value, u8 block):
// - The answer (result 0, no data) goes out first, then frames, each a 44-byte
//   header (SimFrameHead.h) and its payload: H.264 video of the channel's
//   picture for that stream (SimChannelVideo) and, while the stream's audio is
//   on, one G.711 A-law frame of 1/fps seconds after each video frame.
//   Refused with 4: a request of another size, a stream byte other than 1 or 2,
//   a transport mode other than 0, a channel beyond the capacity record; with
//   1: a picture the encoder cannot make (odd or zero size, rate 0), a start
//   on a connection that carried other messages before.
// - Frame numbers count every frame of the stream, audio too, from 1 (a
//   StreamScript can choose the first) and wrap from 255 to 0. Time stamps are
//   the wall clock (µs since 1970) when the frame is sent.
// - Paced in real time at the picture's frame rate (25 by default): the first
//   frame is a key frame (sent SetFirstKeyFrameDelay after the answer); the video is an encoded loop of 2 seconds (one key
//   frame at its start, P frames after) replayed with fresh numbers and time
//   stamps; CMD_IFRAME_MAKE (data: u32 socket value) makes the next video frame
//   the loop's key frame. The loop is encoded once per distinct picture and
//   size in the process, when a stream first needs it (StreamClip gives it).
// - CMD_REALPLAY_AUDIO_SWITCH (u32 socket value, u8 on) switches the audio
//   frames; CMD_REALPLAY_AUDIO_STATUS (u32) answers one byte.
// - CMD_REALPLAY_STOP (u32 socket value, on the command connection) ends the
//   stream and closes its connection (FIN); so does the client's close. A
//   socket value that names no running stream of that kind is refused with 4.
//
// Remote playback (CMD_PLAYBACK_START, first message of a new connection;
// the 34-byte request: u32 volm, 12-byte start time, 12-byte stop time (both
// local time: u16 year, u8 month, day, reserved, hour, minute, second, u32),
// u8 high quality, u32 socket value, u8 block):
// - Answer first, then frames of the channel's main picture stamped with the
//   recorded time from the start onwards (µs since 1970, local time converted):
//   only inside the channel's recordings (SetRecordings; a channel without
//   recordings has recorded everything), gaps between recordings skipped, each
//   recording starting with a key frame. When the next frame would lie after
//   the stop time (or after the last recording), event 128 is pushed on the
//   message connections of the user that started the playback (byChannel the
//   channel, data the u32 socket value) and the stream falls silent; its
//   connection stays open until it is stopped or closed. Refused with 4: a
//   request of another size, a channel beyond the capacity, a stop before the
//   start.
// - CMD_PLAYBACK_CONTROL (u32 socket value, u32 command, u32 value):
//   1 play, 2 pause and go back to the start, 3 pause, 4 resume (at the speed
//   set), 5 one speed step slower, 6 one step faster (held at 1/64 and 64x),
//   7 speed code `value` (0 normal, 1..6 2x..64x, 7..12 1/2..1/64; others
//   refused with 4), 8 the previous key frame, 9 the next key frame (each sent
//   at once, pause kept; 9 without a key frame ahead does nothing), 10 pause
//   and send the next video frame (these three send no audio). Any other
//   command is refused with 4. At 2x and faster only key frames are sent (one per
//   2-second loop of recorded time, the time stamps advancing by 2 s each,
//   sent speed times faster) and no audio; below normal speed every frame is
//   sent, further apart, without audio.
// - CMD_PLAYBACK_AUDIO_SWITCH / CMD_PLAYBACK_AUDIO_STATUS as for live view;
//   CMD_PLAYBACK_STOP as CMD_REALPLAY_STOP.
// - Record search and segment search (CMD_REC_SEARCH, CMD_REC_SEGMENT_SEARCH)
//   answer from the recordings once SetRecordings was called, filtered by the
//   condition (listed channels, type mask, lock filter, period overlap), until
//   SetSearchRecords of that search takes over again. A record file gives the
//   size of its recording's file, which a download of it sends: the main
//   picture's loop in the device's recording format (CSimRecordingFile.h).
//
// Faults (StreamScript): the next stream(s) of the given kind and channel get
// the listed faults, each at a frame index counted from 0 in sending order
// (audio frames included; frames the fault withholds count too).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devsim {

enum class StreamKind : uint8_t {
    Live = 1,
    Playback = 2,
};

// A moving test picture (CSimTestPicture says where each part lies): one
// colour (0xRRGGBB) fills it, optionally with a square of another colour in
// its centre (a quarter of each side, on an 8-pixel grid); the centre and
// middle rows, the lower half and the upper left below the text line keep
// these colours in every picture. In the upper right move a chequerboard
// and ramps over colour bars, and at the top left the text line: "CH" and
// the label when it is not 0, then the time within the loop ("1.48"). The
// encoder makes it in BT.601 limited-range Y'CbCr, which decodes back to
// these values within a few steps.
struct SimPicture {
    uint16_t wWidth = 704;
    uint16_t wHeight = 576;
    uint32_t dwRgb = 0x808080;
    std::optional<uint32_t> squareRgb;
    uint8_t byFrameRate = 25;
    uint16_t wLabel = 0;  // the channel number drawn in (channel + 1), 0: none

    bool operator==(const SimPicture&) const = default;
};

// What a channel shows. Default per channel c (0-15), main picture 704x576,
// sub picture 352x288, 25 frames a second, audio on:
//
//   c   main      sub          c   main      sub
//   0   0xD93636  0x804739     8   0x36D9D9  0x397280
//   1   0xD97336  0x806139     9   0x369CD9  0x395880
//   2   0xD9B036  0x807B39    10   0x365FD9  0x393E80
//   3   0xC4D936  0x6A8039    11   0x4B36D9  0x4F3980
//   4   0x87D936  0x4F8039    12   0x8736D9  0x6A3980
//   5   0x4BD936  0x39803E    13   0xC436D9  0x80397B
//   6   0x36D95F  0x398058    14   0xD936B0  0x803961
//   7   0x36D99C  0x398072    15   0xD93673  0x803947
//
// Channel 3 has a square of 0x1E1E8C in the centre of both pictures; channels
// from 16 on show the colours of channel c % 16, without a square. Every
// channel's pictures are labelled with its number (c + 1). Playback
// shows the main picture. The channel's video-size record (CFG 0x0223:
// i32 width, height, cell width, cell height) follows the main picture's size
// with a grid of 22 x 18 cells.
struct SimChannelVideo {
    SimPicture main;
    SimPicture sub;
    bool bAudio = true;  // audio frames from the start of a stream

    bool operator==(const SimChannelVideo&) const = default;
};

// One stretch the device recorded on a channel.
struct SimRecording {
    uint64_t qwStartUs = 0;  // µs since 1970
    uint64_t qwEndUs = 0;
    uint8_t byType = 2;      // 1 manual, 2 timed, 4 alarm
};

// The encoded loop of one picture: video[0] is the key frame (with the
// sequence headers), the rest are P frames; audio is the payload of every
// audio frame (1/fps seconds of a 1 kHz tone).
struct SimMediaClip {
    uint16_t wWidth = 0;
    uint16_t wHeight = 0;
    uint8_t byFrameRate = 0;
    std::vector<std::vector<uint8_t>> video;
    std::vector<uint8_t> audio;
};

enum class StreamFault {
    FrameNoGap,   // the next `dwValue` frames (1 if 0) keep their numbers but are not sent
    Junk,         // `dwValue` bytes (100 if 0) without a start code go out before the frame
    A3Successor,  // the frame goes out with type 0xA3
    Close,        // `dwValue` bytes of the frame go out, then the connection closes (FIN)
    // Nothing for `dwValue` ms (0: for good, the connection stays open); then
    // the held frame and the frames due meanwhile (at most half a second of
    // them) go out at once, as after a stalled network.
    Silence,
};

struct StreamFaultAt {
    uint32_t dwFrame = 0;  // frame index in sending order, from 0
    StreamFault eFault = StreamFault::FrameNoGap;
    uint32_t dwValue = 0;
};

// Shapes the streams that start after it is added. The first script whose
// kind and channel match (unset: any) and that has times left is used and its
// count taken down; iTimes -1 never runs out.
struct StreamScript {
    std::optional<StreamKind> kind;
    std::optional<uint8_t> channel;
    int iTimes = 1;
    std::optional<uint8_t> firstFrameNo;  // default 1
    std::vector<StreamFaultAt> faults;
};

// One stream as the simulator saw it; kept after the stream ended (while
// SetRecording is on).
struct SimStreamInfo {
    uint32_t dwConnId = 0;  // the data connection (ConnectionInfo::dwConnId)
    StreamKind eKind = StreamKind::Live;
    uint8_t byChannel = 0;
    uint8_t byStream = 1;          // live: 1 main, 2 sub; playback: 1
    uint32_t dwClientSocket = 0;   // the socket value of the start request
    std::string strUser;
    std::vector<uint8_t> request;  // the start request's data (11 or 34 bytes)
    uint64_t qwRangeStartUs = 0;   // playback: the requested period
    uint64_t qwRangeEndUs = 0;

    bool bRunning = false;         // its connection is still served
    bool bStopRequested = false;   // a stop command named it
    bool bRangeEnded = false;      // playback: event 128 went out
    uint32_t dwKeyFrameRequests = 0;
    std::vector<std::pair<uint32_t, uint32_t>> controls;  // playback (command, value), in order
    std::vector<uint8_t> audioSwitches;                   // the on bytes of the audio switches, in order
    bool bAudio = false;
    bool bPaused = false;
    uint8_t bySpeedCode = 0;

    uint64_t qwFramesSent = 0;     // whole frames on the wire, audio included
    uint64_t qwVideoFramesSent = 0;
    uint64_t qwKeyFramesSent = 0;
    uint8_t byLastFrameNo = 0;     // of the last frame that went out
    uint64_t qwLastTimeStamp = 0;
};

}  // namespace devsim
