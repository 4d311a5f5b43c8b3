/* SPDX-License-Identifier: Apache-2.0 */
/* Network library of the ORV client suite: device sessions, configuration,
 * users, alarms, device logs, recordings, live view and remote playback over
 * the device command protocol, local recordings of those streams, the
 * playback of local record files and network video-on-demand (MPEG-TS by
 * UDP, multicast or RTSP). For 64-bit little-endian Linux: the records'
 * layout checks below hold nowhere else.
 *
 * Use: ORV_Net_Init (null library paths for a program without windows),
 * ORV_Net_Login with a device's dotted IPv4 address, port, user and
 * password, then the calls on that login (ORV_Net_DevCapacityGet and
 * ORV_NET_ChannelNameAllGet list its channels), ORV_Net_Logout, and
 * ORV_Net_Cleanup. examples/orv_save_live.c does all of it.
 *
 * Every function reports success through its result (true or a non-zero
 * handle) and the reason of a failure through the calling thread's last
 * error, read with ORV_Net_LastErrorGet on the thread that made the call.
 * Handles are 32-bit ids issued by the library and never reused within a
 * process run; the caller never frees what the library returns, and the
 * library keeps no pointer the caller passed once a call returns (except
 * registered callbacks and their user values). Every failure sets a
 * non-zero last error except these, which fail without one: a stop,
 * progress, playback-control, playback-time or playback draw-callback call
 * with a handle of another kind, ORV_Net_HandleInfoGet and the
 * search Next calls with an unknown handle or past the last record,
 * ORV_Net_PicDownloadStart (not provided), the local record-file calls with
 * a handle that is not open, ORV_Net_RecPlayAudioSwitch and
 * ORV_Net_RecPlayAudioStatusGet (local files have no audio switch), and
 * ORV_Net_NetVodStop with a handle that is not open. While
 * the library is not initialised calls fail without setting one and
 * ORV_Net_LastErrorGet gives 160. Only failures set the last error: a
 * success does not clear it (and may leave a code set on the way, as
 * ORV_Net_Logout does for a login the heartbeat logged out), so read it
 * right after a call that failed, on that thread.
 *
 * A login that the library has logged out (the heartbeat lost the device:
 * NET_EVT_DISCONNECTED) starts no work: every call that starts something or
 * sends the device a request on it returns 0 or false with 161 before
 * anything is sent. ORV_Net_Logout, the stops and the closes still act on
 * it and its handles, and are still needed to free them. Its live views and
 * playbacks end at NET_EVT_DISCONNECTED (nothing more is received, decoded
 * or called back; their recordings end, their writers completing the
 * files), but their handles stay until their stop, also past ORV_Net_Logout
 * and the removal of the login: ORV_Net_RealPlayStop and
 * ORV_Net_PlayBackStop free them and return true; ORV_Net_RealPlayDataSaveStop
 * says whether the recording's file is whole (true, or false with 174); the
 * calls that would ask the device about them fail with 161. Downloads do the
 * same (see ORV_Net_RecDownloadStart).
 *
 * Texts: device texts (device, channel and input names, user names and
 * passwords, log entries, discovery fields) and the Chinese error texts are
 * GBK bytes, passed through unchanged; a name field holds at most 31 bytes
 * and its NUL. Paths are file names as the system takes them.
 *
 * Times: three clocks meet here.
 * - QVMX_Time_t (search, log-search and playback conditions, log entries,
 *   the device's time blocks) is the device's own wall clock, the date and
 *   time it shows in its time zone; the library passes it unchanged.
 * - ORV_Net_RecFile_t times and the frames' time stamps are microseconds
 *   since 1970-01-01 00:00 UTC, ORV_Net_RecSegment_t times seconds since
 *   then: a search for a device's day may list a record that starts on the
 *   day before in UTC or in this machine's time zone.
 * - ORV_Net_PlayBackCurrentTimeGet gives a frame's time stamp in this
 *   machine's local time (TZ).
 *
 * Threads and callbacks: every export may be called from any thread. The
 * library calls back on threads of its own: the device-notify callback
 * (see ORV_Net_RegisterDevNotifyCB) and a live view's or playback's data
 * and draw callbacks. Once ORV_Net_RegisterDevNotifyCB has replaced the
 * notify callback (null included), or the last ORV_Net_Cleanup has
 * returned, no call of it starts, and none still runs on another thread
 * but in the case told below. It can still run after ORV_Net_Logout of its device has
 * returned: an event under way at that moment is still delivered to it.
 * Keep what its user value points to until it has been replaced or the
 * last ORV_Net_Cleanup has returned. A data callback is not called once
 * the stop of its handle (or the logout of its device) has returned; a
 * draw callback neither, except a call under way while another thread was
 * inside a call on the same display (ORV_Net_Shot, a zoom), which can end
 * after the stop. A draw callback that was replaced is not called from then
 * on; a call of it under way is not waited for.
 *
 * Calls that wait for a callback in progress on another thread: the last
 * ORV_Net_Cleanup (for every callback), ORV_Net_RegisterDevNotifyCB (the
 * notify callback it replaces), ORV_Net_Logout (its device's notify
 * callback, and the data and draw callbacks of the device's live views and
 * playbacks), ORV_Net_RealPlayStop and ORV_Net_PlayBackStop (the stream's
 * data and draw callbacks), ORV_Net_RealPlayDataSaveStart and
 * ORV_Net_RealPlayDataSaveStop (the stream's data callback, with the frame
 * it has). Do not make them while holding a lock that a callback takes:
 * the callback would wait for the lock and the call for the callback, for
 * good. None of them waits for a callback on its own thread, nor for one
 * whose thread waits, in one of them, for the caller's own callback (the
 * notify callbacks of two devices that replace the callback at once, a
 * notify callback that stops a stream whose data callback replaces the
 * notify callback): that call of the callback then still runs after the
 * waiting call has returned, until its own wait is over and it returns.
 * ORV_Net_Cleanup is refused inside a callback (176). Two callbacks must
 * not each log out or stop the other's device or stream at once: each
 * would wait for the other's thread to end. A recording's stop waits for
 * no callback (see NET_EVT_SAVE_FAILED).
 *
 * Out-pointers: every pointer a call writes through must be valid unless the
 * call says otherwise (a null one gives 163); ORV_Net_DevConfigGet takes a
 * null buffer of size 0 to learn a block's size, and the picture-browsing
 * steps a null buffer to learn a picture's size.
 *
 * Waits: calls that ask the device wait up to 5.2 s for its answer (a
 * search or log search up to 5.2 s per answer packet); ORV_Net_Login up to
 * the connect time-out plus 5.2 s per connection. Stop-type calls
 * (ORV_Net_RecDownloadStop, ORV_Net_PicBrowseClose, ORV_Net_DiskFormatStop,
 * ORV_Net_UpgradeStop, ORV_Net_Logout) free their handle in every case; once
 * the device has missed a request (a heartbeat, or any call's answer, on
 * the command connection or on that of a stream, search or download, and
 * said nothing since) they are sent but not waited for, and after one of
 * them went unanswered with the heartbeat missed the others of that device
 * are not sent at all until it answers a heartbeat again. A start without
 * waiting does not wait for the answer to its key-frame request either.
 * ORV_Net_RealPlayStop and ORV_Net_PlayBackStop end
 * the stream here in every case. The stop of a stream started without
 * waiting whose answer has not come yet returns at once (see
 * ORV_Net_RealPlayStart). Any other stop waits about half a second at most
 * for the device's answer, and not at all while an earlier stop went
 * unanswered that long and no answer has come since: stopping every stream
 * of a device that stopped answering costs about half a second in all.
 * Every call that asks a device (a stop too) first waits while a call of
 * another thread holds that device's command connection, up to that call's
 * own wait. An answer that comes after its call stopped
 * waiting is set aside, never taken for a later call about another channel
 * or index. Of the calls about
 * a channel or index (streams, device recording, channel and input names,
 * encoding, configuration blocks, disks, a download's stop), those of a
 * command whose answers name the channel or index (the library learns it
 * command by command, from that command's first answer about a channel
 * other than 0) have their answers taken only for a call about the same
 * one, and such an answer is set aside however late it comes (until the
 * login ends); an answer of such a command as channel 0 that no call about
 * channel 0 awaits goes to a call about a channel its answers never named.
 * Every other command's answers pair by command alone. An answer goes to a
 * call still waiting before earlier calls about the same channel that
 * stopped waiting, so a device that skipped answers and answers again
 * serves the calls that follow. The answers of the other calls are set
 * aside until half a second after their call's wait: a later
 * call of the same command (and channel) goes out once that answer has
 * come or that half second is over; an answer later still is taken for
 * never coming. A call waits its whole wait for its own answer, skipping
 * whatever else the device sends; any heartbeat answer counts as the device
 * answering. ORV_Net_Cleanup sends every device's logout before it waits
 * for any: their waits run at once. */
#ifndef ORV_NET_SDK_H
#define ORV_NET_SDK_H

#include <stdbool.h>
#include <stdint.h>

#include "ORV_Player_SDK.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORV_NET_API __attribute__((visibility("default")))

typedef uint32_t ORV_Net_LoginHandle_t;
typedef uint32_t ORV_Net_OpHandle_t;
typedef uint32_t ORV_Net_SearchHandle_t;

/* Last-error codes: 1-19 are the device's own result codes. */
typedef enum {
    NET_ERR_NONE = 0,
    NET_ERR_OPERATE = 1,
    NET_ERR_GET_CONFIG = 2,
    NET_ERR_GET_DATA = 3,
    NET_ERR_WRONG_PARAM = 4,
    NET_ERR_NO_PERMISSION = 5,
    NET_ERR_NO_USER = 6,
    NET_ERR_WRONG_PASSWORD = 7,
    NET_ERR_USER_LOGGED = 8,
    NET_ERR_USER_KICKED = 9,
    NET_ERR_UPGRADING = 10,
    NET_ERR_UPGRADE_NO_SPACE = 11,
    NET_ERR_UPGRADE_TIMEOUT = 12,
    NET_ERR_UPGRADE_DATA = 13,
    NET_ERR_UPGRADE_SAME = 14,
    NET_ERR_UPGRADE_LOWER = 15,
    NET_ERR_UPGRADE_EXCEPTION = 16,
    NET_ERR_WRITE_FLASH = 17,
    NET_ERR_DISK_FORMATTING = 18,
    NET_ERR_DISK_RECORDING = 19,
    NET_ERR_UNINIT = 160,
    NET_ERR_NOT_LOGIN = 161,
    NET_ERR_NO_HANDLE = 162,
    NET_ERR_ILLEGAL_PARAM = 163,
    NET_ERR_PACKET_SIZE = 164,
    NET_ERR_LOAD_DECODER = 165,
    NET_ERR_LOAD_PLAYER = 166,
    NET_ERR_SOCKET_CREATE = 167,
    NET_ERR_SOCKET_OPTION = 168,
    NET_ERR_SOCKET_BIND = 169,
    NET_ERR_SOCKET_EXCEPTION = 170,
    NET_ERR_CONNECT = 171,
    NET_ERR_SEND = 172,
    NET_ERR_RECV_TIMEOUT = 173,
    NET_ERR_FILE_OPEN = 174,
    NET_ERR_NO_MEMORY = 175,
    NET_ERR_IN_CALLBACK = 176 /* refused inside a callback of this library (ORV_Net_Cleanup) */
} ORV_Net_Error_e;

/* Device events delivered to the notify callback. */
typedef enum {
    NET_EVT_KICKED = 1,
    NET_EVT_DISCONNECTED = 2,
    NET_EVT_ADDR_CHANGED = 3,
    NET_EVT_SHUTDOWN = 4,
    NET_EVT_REBOOT = 5,
    NET_EVT_FACTORY_RESET = 6,
    NET_EVT_UPGRADE = 7,
    NET_EVT_TIME_CHANGED = 8,
    NET_EVT_LOGIN_ELSEWHERE = 9,
    NET_EVT_CONGESTION = 10,
    NET_EVT_NAME_CHANGED = 11,
    NET_EVT_CHAN_NAME_CHANGED = 12,
    NET_EVT_DISK_ERROR = 80,
    NET_EVT_DISK_FULL = 81,
    NET_EVT_ILLEGAL_ACCESS = 82,
    NET_EVT_GPIO_ALARM = 83,
    NET_EVT_MOTION = 84,
    NET_EVT_COVER = 85,
    NET_EVT_VIDEO_LOSS = 86,
    NET_EVT_MANUAL_ALARM = 87,
    NET_EVT_IP_CONFLICT = 88,
    NET_EVT_ALARM_CLEAR = 89,
    NET_EVT_DEFENCE = 90,
    NET_EVT_PLAYBACK_END = 128,
    /* Raised by the library, not by a device: a local recording of a live
     * view or playback (ORV_Net_RealPlayDataSaveStart) that the library
     * ended because its file could not be written. dwHandle and byChannel
     * are the stream's login and channel, byValue is 0, szData holds an
     * ORV_Net_SaveFailed_t, whose szPath names the recording's file (the
     * path given to the start, or the split file being written): match
     * the event to a recording by that file, not by the handle. The
     * recording's writer goes on after its stop until the file is complete,
     * so the event can come after ORV_Net_RealPlayDataSaveStop has returned
     * true, while the same handle already records into another file; it
     * never begins after that stop has returned false (the stop told the
     * failure then). The stop does not wait for one under way: its call
     * can end after the stop has returned. Once it has come, the recording
     * is over: its file is completed as far as the disk allowed, and a
     * stop that follows fails with 174 without touching the file again. It is raised at most once
     * per recording, on the recording's own writer thread (a library
     * thread, never the caller's), through the registered notify callback. */
    NET_EVT_SAVE_FAILED = 129
} ORV_Net_DevEvent_e;


/* Kinds of operation handles. */
typedef enum {
    NET_OP_REALPLAY = 0,
    NET_OP_PLAYBACK = 1,
    NET_OP_RECDOWNLOAD = 2,
    NET_OP_DISKFORMAT = 3,
    NET_OP_UPGRADE = 4,
    NET_OP_PICBROWSE = 5,
    NET_OP_PICDOWNLOAD = 6
} ORV_Net_OpType_e;

/* Configuration blocks: the index of get and set selects the channel, alarm
 * input or output, or exception type of the per-item blocks (0 otherwise). */
typedef enum {
    CFG_OSD = 1,                /* 98 bytes, per channel */
    CFG_PRIVACY_MASK = 2,       /* 69 bytes, per channel */
    CFG_SNAPSHOT = 3,           /* 5 bytes, per channel */
    CFG_AUDIO = 4,              /* 20 bytes */
    CFG_GENERAL = 5,            /* 136 bytes */
    CFG_CMD_06 = 6,             /* any size */
    CFG_NTP = 7,                /* 154 bytes */
    CFG_SYSTEM_TIME = 8,        /* 12 bytes */
    CFG_TIME_ZONE = 9,          /* 4 bytes */
    CFG_NETWORK = 10,           /* 595 bytes */
    CFG_CMD_11 = 11,            /* any size */
    CFG_EMAIL = 12,             /* 453 bytes */
    CFG_AUTO_MAINTAIN = 13,     /* 6 bytes */
    CFG_STORAGE = 14,           /* 14 bytes */
    CFG_RECORD_SCHEDULE = 15,   /* 462 bytes, per channel */
    CFG_SNAPSHOT_SCHEDULE = 16, /* 453 bytes, per channel */
    CFG_MOTION_DETECT = 17,     /* 1012 bytes, per channel */
    CFG_OCCLUSION = 18,         /* 500 bytes, per channel */
    CFG_VIDEO_LOSS = 19,        /* 464 bytes, per channel */
    CFG_GPIO_IN = 20,           /* 542 bytes, per alarm input */
    CFG_EXCEPTION_IN = 21,      /* 509 bytes, per exception type 0-4 */
    CFG_EVENT_CAPTURE = 22,     /* 25 bytes */
    CFG_GPIO_OUT = 23,          /* 485 bytes, per alarm output */
    CFG_OUTPUT_CONTROL = 24,    /* 2 bytes */
    CFG_ONE_KEY_CLEAR = 25,     /* 11 bytes */
    CFG_ONE_KEY_ARM = 26,       /* 16 bytes */
    CFG_VIDEO_SIZE = 27,        /* 16 bytes, per channel; read only */
    CFG_REMOTE_ACCESS = 28,     /* 22 bytes */
    CFG_HTTP_PORT = 29          /* 4 bytes */
} ORV_Net_DevConfigCmd_e;

#pragma pack(push, 1)

/* One device event. The record lives only during the callback; copy what
 * you keep. */
typedef struct {
    uint32_t dwEvent;    /* ORV_Net_DevEvent_e, or 0 for an unknown message */
    uint32_t dwHandle;   /* login handle of the session */
    uint8_t byChannel;   /* channel, disk or input concerned */
    uint8_t byValue;     /* on/off or state of the value events */
    uint32_t dwDataLen;  /* valid bytes in szData */
    uint8_t szData[4096];
} ORV_Net_DevNotify_t;

/* One user account of a device. */
typedef struct {
    char szUserName[32];
    char szPassword[32];
    char szRemark[64];
    uint32_t dwLevel;  /* 0 administrator, 1 operator */
    uint8_t byRes[4];
    uint32_t dwState;  /* as the device reports it: 1 online, 2 logged in */
} ORV_Net_UserInfo_t;


/* A date and time of the device's own clock, in its time zone (see Times
 * above). */
typedef struct {
    uint16_t wYear;
    uint8_t byMonth;
    uint8_t byDay;
    uint8_t byRes;
    uint8_t byHour;
    uint8_t byMinute;
    uint8_t bySecond;
    uint32_t dwMillisec; /* 0 in requests; the milliseconds of a log entry */
} QVMX_Time_t;

/* Condition of a device-log search. */
typedef struct {
    uint32_t dwType;
    QVMX_Time_t stStart;
    QVMX_Time_t stEnd;
} ORV_Net_LogSearchCond_t;

/* One device-log entry. */
typedef struct {
    QVMX_Time_t stTime;
    uint32_t dwType;
    uint8_t byChannel;      /* 255: no channel */
    char szUserName[32];
    char szRemoteIP[32];
    char szContent[256];    /* NUL-terminated */
} QVMX_Log_t;

/* Counts of what the library holds; [7]-[16] are 0. */
typedef struct {
    uint32_t dwSessions;
    uint32_t dwRealPlays;
    uint32_t dwPlayBacks;
    uint32_t dwDownloads;
    uint32_t dwDiskFormats;
    uint32_t dwUpgrades;
    uint32_t dwPicBrowses;
    uint32_t dwRes[10];
} ORV_Net_SDKStatus_t;

/* The data of NET_EVT_SAVE_FAILED. */
typedef struct {
    uint32_t dwPlayHandle;  /* the live-view or playback handle recorded */
    int32_t iSysError;      /* the system's error number (errno) of the failed write */
    char szPath[1024];      /* the file being written, NUL-terminated */
} ORV_Net_SaveFailed_t;

#pragma pack(pop)

QVMX_STATIC_ASSERT(sizeof(ORV_Net_SaveFailed_t) == 1032, "save failure record is 1032 bytes");

typedef void (*ORV_Net_DevNotifyCB)(const ORV_Net_DevNotify_t* event, void* user);

/* Library. ORV_Net_Init counts a user; the last ORV_Net_Cleanup frees
 * everything. The two paths only tell whether the decoder and player
 * libraries are to be initialised (both non-empty).
 *
 * The device key (16 ASCII digits, mode 600) is read by ORV_Net_Init, when
 * it creates the library's state, from the file named by
 * ORV_DEVICE_KEY_FILE, else $XDG_CONFIG_HOME/ORVClient/device.key, else
 * ~/.config/ORVClient/device.key. A changed key takes effect only after the
 * last ORV_Net_Cleanup and a new ORV_Net_Init. Without a valid key every
 * login fails with 174 and the log says what is wrong with which file; a
 * key that differs from the device's shows as the device closing the
 * connection right after the login request (170), which the log names as
 * the likely cause.
 *
 * Without the two libraries nothing is decoded or shown: a live view,
 * playback or local file started with a window then fails with 165.
 * Returns true; false only when memory runs out. */
ORV_NET_API bool ORV_Net_Init(const char* decoderLibPath, const char* playerLibPath);
/* Counts a user less; the last one logs every device out (all logouts sent
 * first, their answers then awaited together: 5.2 s at most, none for a
 * device that has already missed a request), stops the heartbeat, ends
 * every stream, recording, download, search, local playback and
 * video-on-demand stream, frees every handle, and calls
 * ORV_Decoder_FreeProtocol and ORV_Player_FreeProtocol once each when the
 * first ORV_Net_Init initialised them (not after one without library
 * paths: a program's own use of those libraries stays). Before those it
 * waits up to 2 s for the recordings whose writers are still completing
 * their files (a slow or stalled disk) and logs the files of those still
 * writing: they go on, but a program that ends now leaves them
 * incomplete. With every device silent and every disk stalled it returns
 * within 7.2 s in all. True, except inside a callback of this library (the notify
 * callback, a data or a draw callback), where it fails with 176 for every
 * user alike, ends nothing and still counts the user: the last one could
 * end neither the thread the callback runs on nor wait for the callback.
 * Call it on a thread of the program's own once the callback has returned.
 * It waits for the callbacks in progress (see Threads and callbacks). */
ORV_NET_API bool ORV_Net_Cleanup(void);
/* connectMs: how long a connection to a device may take, in milliseconds,
 * taken in whole seconds (at least one; default 1000). It applies to the
 * logins now logged in and to later ones; ORV_Net_Init does not reset it.
 * recvMs is kept but changes no wait (see Waits above). True. */
ORV_NET_API bool ORV_Net_ConnectTimeSet(uint32_t connectMs, uint32_t recvMs);
/* Registers the device-event callback (null switches events off). Events of
 * a device arrive on that device's message thread; the disconnect event after
 * three lost heartbeats arrives on the library's timer thread, which sends
 * the other devices' heartbeats. The callback must therefore return quickly
 * and must not block: it must not wait for another thread that calls into
 * the library, and must not log that device out with ORV_Net_Logout from the
 * callback (the heartbeat goes on using the session afterwards). Logins in
 * progress raise their events through the callback registered now, too.
 * Returns once no call of the callback it replaces runs on another thread
 * (with the exception told under Threads and callbacks). A login logged
 * out this way starts nothing more and asks the device nothing: such
 * calls fail with 161 before anything is sent, while ORV_Net_Logout and the
 * calls that end work (stops, closes) still act. It is removed about a
 * minute later (its calls then give 161); whatever still runs on it then
 * ends as its stop would end it, and its handles give 162, except those the
 * disconnect ended (live views, playbacks, downloads), which stay until
 * their stop. */
ORV_NET_API bool ORV_Net_RegisterDevNotifyCB(ORV_Net_DevNotifyCB fn, void* user);

/* The interface version of this header: major in bits 31-16, minor in bits
 * 15-0 (1.0, as the libraries' SONAME version 1.0.0), and the build of
 * that version. ORV_Net_SDKVersionGet and ORV_Net_SDKBuildVersionGet give
 * those of the library loaded (also before ORV_Net_Init): a program can
 * compare them with these. */
#define ORV_NET_SDK_VERSION 0x00010000u
#define ORV_NET_SDK_BUILD_VERSION 1u
ORV_NET_API uint32_t ORV_Net_SDKVersionGet(void);
ORV_NET_API uint32_t ORV_Net_SDKBuildVersionGet(void);
/* What the library holds now: sessions (logged in, or logged out by the
 * library and not yet removed), live views, playbacks, downloads, disk
 * formats, upgrades and picture browses. 163 for a null out. */
ORV_NET_API bool ORV_Net_SDKStatusGet(ORV_Net_SDKStatus_t* out);
/* The kind (ORV_Net_OpType_e), login and channel of an operation handle
 * (live view, playback, download, disk format, upgrade, picture browse).
 * False without an error for any other value (search, local-file and
 * video-on-demand handles are none); 163 for a null pointer. */
ORV_NET_API bool ORV_Net_HandleInfoGet(ORV_Net_OpHandle_t handle, uint32_t* type, uint32_t* loginHandle,
                                       uint8_t* channel);
/* on: the library's log lines go to the file at path (emptied, created
 * readable by its owner only) and no longer to stderr (ORV_DEBUG=1); a
 * path that cannot be opened sends them back to stderr. off: the file is
 * closed and the library logs nothing more. True while initialised. */
ORV_NET_API bool ORV_Net_DebugLogToFile(bool on, const char* path);
/* The display configuration of a play handle's display, or with handle 0
 * the default of new displays (setting it applies it to every display).
 * The record is copied. Fails with 162 for an unknown handle, 163 for a
 * stream without a display (started without a window, or its display still
 * to be made on the GUI thread) or a null record, and 166 when the player
 * library is not initialised (ORV_Net_Init without library paths); Get then
 * fills *out with the player's defaults. */
ORV_NET_API bool ORV_Net_VideoDebugConfSet(uint32_t playHandle, const ORV_Player_DebugConf_t* conf);
ORV_NET_API bool ORV_Net_VideoDebugConfGet(uint32_t playHandle, ORV_Player_DebugConf_t* out);

/* Session and users. */

/* Logs in on three connections of its own (commands, pushed events,
 * heartbeat). ip: a dotted IPv4 address such as "192.168.1.10" (host names
 * are not resolved: 163); port: the device's command port; user and
 * password: at most 31 bytes each (163 before anything is sent). Returns
 * the login handle, or 0 with the last error: 174 without a valid device
 * key (see ORV_Net_Init); 168 when the device refuses the connection
 * (nothing listens on that port); 171 when the connection is not made
 * within the connect time-out (ORV_Net_ConnectTimeSet); 170 when the
 * device closes it (a device key that differs); 173 when it does not
 * answer; the device's refusal as its code (6 no such user, 7 wrong
 * password, 8 already logged in). Waits up to the connect time-out plus
 * 5.2 s per connection. Events the device pushes while the login runs
 * already carry the handle it returns. Each login is a session of its own,
 * also to the same device. */
ORV_NET_API ORV_Net_LoginHandle_t ORV_Net_Login(const char* ip, uint16_t port, const char* user,
                                                const char* password);
/* Ends the login: stops its live views, playbacks, recordings, downloads,
 * disk formats, upgrades and picture browses as their stops would, sends
 * the logout and waits up to 5.2 s for its answer (see Waits), closes its connections and frees the handle
 * (later calls with it give 161). True, also for a login the library has
 * logged out (161 is set on the way); false with 161 for an unknown
 * handle. */
ORV_NET_API bool ORV_Net_Logout(ORV_Net_LoginHandle_t login);
/* rights: the level of the logged-in user, 0 administrator, 1 operator, as
 * the device's user list had it at the login (1 when it could not be
 * read); nothing is sent. 163 for a null rights. */
ORV_NET_API bool ORV_Net_UserAuthGet(ORV_Net_LoginHandle_t login, uint32_t* rights);
/* out: room for 32 records (4480 bytes), zeroed and then filled with the
 * device's accounts in its order; unused records stay zero. They hold the
 * accounts' passwords: clear them when done. 164 when the answer is not
 * whole records or more than 32. */
ORV_NET_API bool ORV_Net_UserListGet(ORV_Net_LoginHandle_t login, ORV_Net_UserInfo_t* out);
/* Add sends a new account, Modify the changed record of the account of
 * that name (its password, remark and level). The name is at most 31 bytes
 * (163 for a null record or a longer name); the device refuses with its
 * code (5 when the user logged in is not an administrator). */
ORV_NET_API bool ORV_Net_UserAdd(ORV_Net_LoginHandle_t login, const ORV_Net_UserInfo_t* user);
ORV_NET_API bool ORV_Net_UserModify(ORV_Net_LoginHandle_t login, const ORV_Net_UserInfo_t* user);
/* Delete removes the account; Kick asks the device to end that user's
 * logins (a kicked session gets NET_EVT_KICKED). userName: at most 31
 * bytes (163 for null or longer). */
ORV_NET_API bool ORV_Net_UserDelete(ORV_Net_LoginHandle_t login, const char* userName);
ORV_NET_API bool ORV_Net_UserKick(ORV_Net_LoginHandle_t login, const char* userName);

/* Configuration. The blocks are the device's packed little-endian records of
 * the sizes listed with ORV_Net_DevConfigCmd_e; the library moves them
 * unchanged and does not look inside (their fields are the configuration
 * pages' business). An unknown type fails with 163 before anything is sent.
 * A get always asks the device: one whose answer has another size than
 * `size` fails with 164 and reports the answer's size in *received (a null
 * buffer of size 0 learns a block's size that way). The exported file holds
 * device secrets: it is created readable by its owner only, takes the
 * target's place only when complete, and an existing file that is not
 * writable is left as it is (174). */

/* index: 0 to 255 (163 above). buffer: size bytes of the caller's, written
 * only on success; received (required, 163 when null): the answer's
 * size. */
ORV_NET_API bool ORV_Net_DevConfigGet(ORV_Net_LoginHandle_t login, ORV_Net_DevConfigCmd_e type, uint32_t index,
                                      uint8_t* buffer, uint32_t size, uint32_t* received);
/* Sends size bytes (1 to 4096) as the block; 163 for a null or empty
 * buffer, a larger one, an index above 255 or the read-only
 * CFG_VIDEO_SIZE. The library does not check the size against the table. */
ORV_NET_API bool ORV_Net_DevConfigSet(ORV_Net_LoginHandle_t login, ORV_Net_DevConfigCmd_e type, uint32_t index,
                                      const uint8_t* buffer, uint32_t size);
/* Export writes the device's whole configuration to path as above, on a
 * connection of its own (5.2 s per packet at most): 163 for an empty path,
 * 174 when the file cannot be written, and a transfer that breaks off
 * fails and leaves nothing. Import sends such a file back to the device:
 * 174 for a file that cannot be read, 175 for an empty one. */
ORV_NET_API bool ORV_Net_ConfigFileExport(ORV_Net_LoginHandle_t login, const char* path);
ORV_NET_API bool ORV_Net_ConfigFileImport(ORV_Net_LoginHandle_t login, const char* path);

/* Alarms and arming: the device's manual alarm output on or off, arming
 * (true) or disarming it all at once, and clearing its alarms at once. The
 * status calls write 1 or 0 (163 for a null pointer, 164 for an answer
 * that is not one byte). */
ORV_NET_API bool ORV_Net_ManualAlarmSwitch(ORV_Net_LoginHandle_t login, bool on);
ORV_NET_API bool ORV_Net_ManualAlarmStatusGet(ORV_Net_LoginHandle_t login, uint8_t* on);
ORV_NET_API bool ORV_Net_DefenceSwitch(ORV_Net_LoginHandle_t login, bool arm);
ORV_NET_API bool ORV_Net_DefenceStatusGet(ORV_Net_LoginHandle_t login, uint8_t* armed);
ORV_NET_API bool ORV_Net_AlarmClear(ORV_Net_LoginHandle_t login);

/* Device logs. The search handle is freed with ORV_Net_DevLogSearchClose. */

/* The entries of a type within a period (the device's wall clock), on a
 * connection of its own: returns when the device has sent its last
 * packet, or after 5.2 s without one (the list then ends with what came).
 * A search handle, or 0 (163 for a null cond, the connection's error, 173
 * when the device sends nothing in 5.2 s, 170 when it closes the connection
 * without a packet, the device's result when its first answer refuses the
 * search: a result other than 0 and no entries). */
ORV_NET_API ORV_Net_SearchHandle_t ORV_Net_DevLogSearch(ORV_Net_LoginHandle_t login,
                                                        const ORV_Net_LogSearchCond_t* cond);
/* Copies the next entry into *out in the order the device sent them; false
 * without an error after the last one or for an unknown handle, 163 for a
 * null out. */
ORV_NET_API bool ORV_Net_DevLogSearchNext(ORV_Net_SearchHandle_t search, QVMX_Log_t* out);
/* Frees the entries; false with 162 for an unknown handle. */
ORV_NET_API bool ORV_Net_DevLogSearchClose(ORV_Net_SearchHandle_t search);
/* Deletes the entries whose times are listed (their stTime, 12 bytes
 * each): count 1 to 341, else 163. */
ORV_NET_API bool ORV_Net_DevLogDelete(ORV_Net_LoginHandle_t login, uint32_t count, const QVMX_Time_t* times);
/* Deletes the whole log. */
ORV_NET_API bool ORV_Net_DevLogClear(ORV_Net_LoginHandle_t login);

/* Last error of the calling thread (ORV_Net_Error_e; a device may answer
 * with codes the library has no name for); 160 while the library is not
 * initialised. A success does not clear it. */
ORV_NET_API uint32_t ORV_Net_LastErrorGet(void);

/* Text of an error code (null code: the calling thread's last error) as GBK
 * bytes; language 0 is Chinese, any other English ("unknown" for a code
 * without a text, 162 among them). The text is constant, owned by the
 * library and valid while it is loaded: never free it. Never fails. */
ORV_NET_API const char* ORV_Net_ErrorMsgGet(const uint32_t* code, int32_t language);

/* ---- Device information, disks, upgrade and power. */

/* States of a long-running task (upgrade, record download), as the progress
 * calls report them:
 *   0  not started yet (the worker is starting): keep polling
 *   1  done: a download received the end marker (or was stopped), an
 *      upgrade was written by the device; percent is 100
 *   2  running: keep polling
 *   3  download: no data for 10.2 s, or a file could not be written;
 *      upgrade: the device is writing the firmware (keep polling)
 *   4  download: the connection failed; upgrade: stopped while the device
 *      was finishing
 *   5  upgrade: failed
 * A polling loop stops on 1, 4 and 5, and on 3 for a download; then stop
 * the handle, which frees it. A download that ends by itself has already
 * closed its file and its connection. */
typedef enum {
    NET_TASK_DONE = 1,
    NET_TASK_RUNNING = 2,
    NET_TASK_UPGRADE_WRITING = 3,
    NET_TASK_UPGRADE_STOPPED = 4,
    NET_TASK_UPGRADE_FAILED = 5
} ORV_Net_TaskState_e;

#pragma pack(push, 1)

/* What the device is. Versions: major in bits 31-24, minor 23-16, revision
 * 15-8, build 7-0 ("%d.%d.%d (build %d)"). Dates: year in bits 31-16, month
 * in bits 15-8, day in bits 7-0 ("%04d-%02d-%02d"). */
typedef struct {
    char szSerial[32];          /* NUL-terminated */
    uint8_t byModel;            /* bit 0: plain (1) or SDI (0); bits 5-7: 0x00 D1, 0x20 720p, 0x40 1080p */
    uint8_t byRes1[4];
    uint32_t dwFirmwareVersion;
    uint32_t dwFirmwareDate;
    uint32_t dwAppVersion;
    uint32_t dwAppDate;
    uint8_t byVideoIn;
    uint8_t byAudioIn;
    uint8_t byAlarmIn;
    uint8_t byAlarmOut;
    uint8_t byRes2[17];
} ORV_Net_DevCapacity_t;

/* The device's status, as it sends it. */
typedef struct {
    uint8_t byData[75];
} ORV_Net_DevStatus_t;

/* One disk. An empty serial marks an unused entry of the disk list. */
typedef struct {
    uint8_t byDiskId;
    char szSerial[32];
    uint8_t bEnable;     /* 0 disabled, 1 enabled */
    uint8_t byRwAttr;    /* 0 read-only, 1 read-write */
    uint8_t byPort;      /* SATA port */
    uint32_t dwState;    /* 0 normal, 1 normal (new), 2 new (format), 3 old (format), 5 read/write error, 6 data error */
    uint32_t dwRes40;    /* send 0 when changing a disk */
    uint8_t byRes44[12];
    uint64_t ullTotal;   /* bytes */
    uint64_t ullUsed;    /* bytes */
    uint8_t byFreeLow[4]; /* low bytes of the free space only: use ullTotal - ullUsed */
} ORV_Net_DiskInfo_t;

/* Settings the device is asked to try out. They carry passwords: the
 * library never logs them. */
typedef struct {
    uint8_t bEnable;
    uint8_t byProvider;
    uint8_t byRes2[136];
    char szDomain[128];
    char szUserName[32];
    char szPassword[32];
    uint8_t byRes330;
} ORV_Net_DdnsCfg_t;

typedef struct {
    uint8_t byData[66];
} ORV_Net_PPPoECfg_t;

typedef struct {
    char szSmtpServer[128];
    int32_t dwSmtpPort;
    char szAccount[48];
    char szPassword[32];
    char szReceiver1[48];
    char szReceiver2[48];
    char szReceiver3[48];
    uint8_t byRes356[96];
    uint8_t bSsl;
} ORV_Net_EmailCfg_t;

#pragma pack(pop)

/* The device's status record and what the device is (ORV_Net_DevCapacity_t:
 * byVideoIn is its number of channels, 0 to byVideoIn - 1), as it sends
 * them; 163 for a null out, 164 for an answer of another size. */
ORV_NET_API bool ORV_Net_DevStatusGet(ORV_Net_LoginHandle_t login, ORV_Net_DevStatus_t* out);
ORV_NET_API bool ORV_Net_DevCapacityGet(ORV_Net_LoginHandle_t login, ORV_Net_DevCapacity_t* out);
/* out: 16 records, zeroed and then filled from the device's list; 164 when
 * the answer is not whole records or more than 16. */
ORV_NET_API bool ORV_Net_DiskListGet(ORV_Net_LoginHandle_t login, ORV_Net_DiskInfo_t* out);
/* One disk, named by its byDiskId: its record (164 for an answer of another
 * size), or a changed record sent back (163 for a null one). */
ORV_NET_API bool ORV_Net_DiskInfoGet(ORV_Net_LoginHandle_t login, uint8_t disk, ORV_Net_DiskInfo_t* out);
ORV_NET_API bool ORV_Net_DiskInfoSet(ORV_Net_LoginHandle_t login, uint8_t disk, const ORV_Net_DiskInfo_t* info);
/* formatType 0 quick, 1 full. Returns a format handle, or 0 with the
 * device's refusal (18 formatting already, 19 recording). Stop the handle
 * also after the format ended: that frees it. */
ORV_NET_API ORV_Net_OpHandle_t ORV_Net_DiskFormatStart(ORV_Net_LoginHandle_t login, uint8_t disk, uint32_t formatType);
/* Tells the device to stop (see Waits) and frees the handle in every case;
 * true when the device acknowledged. False without an error for a handle of
 * another kind, with 162 for an unknown one. */
ORV_NET_API bool ORV_Net_DiskFormatStop(ORV_Net_OpHandle_t format);
/* Asks the device: percent 0 to 100, state 1 when percent is 100, else 2.
 * 163 for a null pointer, 164 for an answer that is not one byte. */
ORV_NET_API bool ORV_Net_DiskFormatProgressGet(ORV_Net_OpHandle_t format, uint32_t* percent, uint32_t* state);
/* Sends the package on a connection of its own. Refused with 14 or 15 when
 * the device already runs the same or a newer version: call again with
 * force 1 to send it anyway. A package whose header does not match the file
 * is refused with 163 before anything is sent. Stop the handle also after a
 * finished upgrade: that frees it. The package is read whole into memory
 * (174 when it cannot be read, 175 without the memory) and sent by a
 * worker thread of the library; the handle comes back once the device has
 * accepted the start. */
ORV_NET_API ORV_Net_OpHandle_t ORV_Net_UpgradeStart(ORV_Net_LoginHandle_t login, const char* packagePath,
                                                   uint8_t force);
/* Tells the device to stop (a refusal is only logged), ends the transfer
 * (its worker within about 10 s) and frees the handle: true. False without
 * an error for a handle of another kind, with 162 for an unknown one. */
ORV_NET_API bool ORV_Net_UpgradeStop(ORV_Net_OpHandle_t upgrade);
/* state: ORV_Net_TaskState_e. In state 3 the percent comes from the device
 * (a request each call; 164 for an answer that is not 4 bytes). 163 for a
 * null pointer. */
ORV_NET_API bool ORV_Net_UpgradeProgressGet(ORV_Net_OpHandle_t upgrade, uint32_t* percent, uint32_t* state);
/* Factory reset of the device; flag is passed on as it is (the client
 * sends 0). The device announces it with NET_EVT_FACTORY_RESET; log the
 * login out then. */
ORV_NET_API bool ORV_Net_DevReset(ORV_Net_LoginHandle_t login, uint8_t flag);
/* The device reboots or shuts down once it has answered, and announces it
 * with NET_EVT_REBOOT or NET_EVT_SHUTDOWN; log the login out then. */
ORV_NET_API bool ORV_Net_DevReboot(ORV_Net_LoginHandle_t login);
ORV_NET_API bool ORV_Net_DevShutDown(ORV_Net_LoginHandle_t login);
/* The device tries the settings given (not its stored ones) and answers
 * with the outcome: true when they work, else its code. 163 for a null
 * record. */
ORV_NET_API bool ORV_NET_DDNSTest(ORV_Net_LoginHandle_t login, const ORV_Net_DdnsCfg_t* settings);
ORV_NET_API bool ORV_NET_PPPoETest(ORV_Net_LoginHandle_t login, const ORV_Net_PPPoECfg_t* settings);
ORV_NET_API bool ORV_NET_EMailTest(ORV_Net_LoginHandle_t login, const ORV_Net_EmailCfg_t* settings);

/* ---- Encoding, names, device recording and snapshots. */

#pragma pack(push, 1)

/* Which encoding records travel: group 0 all six; group 1 index 0 the main
 * stream's three; anything else one record. */
typedef struct {
    uint8_t byGroup;
    uint8_t byIndex;
} ORV_Net_EncodeVideoSel_t;

typedef struct {
    uint32_t dwResolution;  /* 0 QCIF, 1 CIF, 4 D1, 6 1280x720, 7 1920x1080 */
    uint32_t dwQuality;     /* 0 custom, 3 normal, 5 good, 6 very good */
    uint32_t dwRateCtrl;    /* 1 CBR, 2 VBR */
    uint32_t dwBitRate;     /* kbit/s */
    uint32_t dwFrameRate;   /* 1..30 */
    uint8_t byRes[12];
} ORV_Net_EncodeVideoCfg_t;

typedef struct {
    uint32_t dwRateCtrl;
    uint32_t dwBitRate;
    uint32_t dwFrameRate;
} ORV_Net_RefQuality_t;

/* The device's reference values per resolution code (0..7) and quality
 * preset (0..6) of one channel and stream. */
typedef struct {
    uint8_t byStream;  /* 1 main, 2 sub */
    ORV_Net_RefQuality_t stRef[8][7];
} ORV_Net_RefQualityTable_t;

#pragma pack(pop)

/* Channels count from 0. out: room for as many records as the selector
 * names (6, 3 or 1 of 32 bytes); set sends as many from cfg. 163 for a
 * null pointer, 164 for an answer of another size. */
ORV_NET_API bool ORV_Net_EncodeVideoGet(ORV_Net_LoginHandle_t login, uint8_t channel,
                                        const ORV_Net_EncodeVideoSel_t* sel, ORV_Net_EncodeVideoCfg_t* out);
ORV_NET_API bool ORV_Net_EncodeVideoSet(ORV_Net_LoginHandle_t login, uint8_t channel,
                                        const ORV_Net_EncodeVideoSel_t* sel, const ORV_Net_EncodeVideoCfg_t* cfg);
/* stream 1 main, 2 sub; 163 for a null out, 164 for another size. */
ORV_NET_API bool ORV_Net_RefQualityGet(ORV_Net_LoginHandle_t login, uint8_t channel, uint8_t stream,
                                       ORV_Net_RefQualityTable_t* out);
/* Names are NUL-terminated GBK texts in 32-byte fields; a name of more than
 * 31 bytes is refused with 163. The get calls zero the caller's fields
 * first (a name the device leaves out reads empty) and end each one in a
 * NUL that splits no double-byte character; 163 for a null pointer. */
ORV_NET_API bool ORV_Net_ChannelNameGet(ORV_Net_LoginHandle_t login, uint8_t channel, char* name);
ORV_NET_API bool ORV_Net_ChannelNameSet(ORV_Net_LoginHandle_t login, uint8_t channel, const char* name);
/* names: 16 fields (char names[16][32]), channel i in field i. */
ORV_NET_API bool ORV_NET_ChannelNameAllGet(ORV_Net_LoginHandle_t login, char (*names)[32]);
/* names: 8 fields each, of the alarm inputs and the alarm outputs. */
ORV_NET_API bool ORV_NET_GpioInNameAllGet(ORV_Net_LoginHandle_t login, char (*names)[32]);
ORV_NET_API bool ORV_Net_GpioOutNameAllGet(ORV_Net_LoginHandle_t login, char (*names)[32]);
/* Manual recording on the device's own disks: start, stop, and whether the
 * channel records (*recording 1 or 0; 163 for a null pointer, 164 for an
 * answer that is not one byte). */
ORV_NET_API bool ORV_Net_DevRecordStart(ORV_Net_LoginHandle_t login, uint8_t channel);
ORV_NET_API bool ORV_Net_DevRecordStop(ORV_Net_LoginHandle_t login, uint8_t channel);
ORV_NET_API bool ORV_Net_DevRecordStatusGet(ORV_Net_LoginHandle_t login, uint8_t channel, uint8_t* recording);
/* The device takes a snapshot of the channel and keeps it on its own disks:
 * nothing comes to this machine. Find it with ORV_Net_PicSearch and fetch
 * it with ORV_Net_PicBrowse; this is also the way to a picture without a
 * display (ORV_Net_Shot needs one). */
ORV_NET_API bool ORV_Net_DevShot(ORV_Net_LoginHandle_t login, uint8_t channel);

/* ---- Record, picture and bookmark search; record download. */

typedef uint32_t ORV_Net_DownloadHandle_t;

#pragma pack(push, 1)

/* Condition of a record, segment or picture search. */
typedef struct {
    uint8_t byChanNum;       /* number of channels listed */
    uint8_t byChannels[16];  /* 0-based channel numbers */
    uint32_t dwRes;          /* send 0 */
    uint32_t dwRecType;      /* mask: 1 manual, 2 timed, 4 alarm */
    uint8_t byLockFilter;    /* 0 unlocked, 1 locked, 2 either */
    QVMX_Time_t stStart;
    QVMX_Time_t stEnd;
} ORV_Net_RecSearchCond_t;

/* Condition of a bookmark search: the device's record, passed as is. */
typedef struct {
    uint8_t byData[81];
} ORV_Net_BookMarkSearchCond_t;

/* One record file. Times are microseconds since 1970-01-01 00:00 UTC (the
 * search's condition is the device's wall clock: see Times above). Give the
 * record back unchanged to lock, delete or download it. */
typedef struct {
    uint8_t byChannel;  /* 0-based */
    uint8_t byRes1[4];
    uint64_t ullStartTime;
    uint64_t ullEndTime;
    uint8_t byRecType;  /* 1 manual, 2 timed, 4 alarm */
    uint8_t byRes2[4];
    uint64_t ullFileSize;  /* bytes */
} ORV_Net_RecFile_t;

/* One stretch of recording for a time line; times in seconds since
 * 1970-01-01 00:00 UTC (time_t values). */
typedef struct {
    uint32_t dwRecType;
    uint32_t dwStart;
    uint32_t dwEnd;
} ORV_Net_RecSegment_t;

/* A snapshot picture and a bookmark: the device's records, passed as is. */
typedef struct {
    uint8_t byData[42];
} ORV_Net_PicFile_t;

typedef struct {
    uint8_t byData[49];
} ORV_Net_BookMark_t;

#pragma pack(pop)

/* Searches run on a connection of their own and return when the device has
 * sent its last answer (or after 5.2 s without one). Walk the result with the
 * matching Next, which returns false after the last record, and free it with
 * the matching Close. A handle of one kind is unknown to the other kinds.
 *
 * Start: cond's period is the device's wall clock; a search handle, or 0
 * (163 for a null cond, 164 for an answer that is not whole records, or the
 * connection's error, 173 when the device sends nothing in 5.2 s, 170 when
 * it closes the connection without a packet, the device's result when its
 * first answer refuses the search: a result other than 0 and no records);
 * an answer that stops coming after its first packet ends the list with
 * what came, and a search that finds nothing is an empty list.
 * Next: copies the next record into *out, in the device's order; false
 * without an error past the last one or for an unknown handle, 163 for a
 * null out. Close: frees the list; false with 162 for an unknown
 * handle. Records: files (34 bytes), segments for a time line (12), the
 * device's snapshot pictures (42), bookmarks (49). */
ORV_NET_API ORV_Net_SearchHandle_t ORV_Net_RecSearch(ORV_Net_LoginHandle_t login, const ORV_Net_RecSearchCond_t* cond);
ORV_NET_API bool ORV_Net_RecSearchNext(ORV_Net_SearchHandle_t search, ORV_Net_RecFile_t* out);
ORV_NET_API bool ORV_Net_RecSearchClose(ORV_Net_SearchHandle_t search);
ORV_NET_API ORV_Net_SearchHandle_t ORV_Net_RecSegmentSearch(ORV_Net_LoginHandle_t login,
                                                            const ORV_Net_RecSearchCond_t* cond);
ORV_NET_API bool ORV_Net_RecSegmentNext(ORV_Net_SearchHandle_t search, ORV_Net_RecSegment_t* out);
ORV_NET_API bool ORV_Net_RecSegmentClose(ORV_Net_SearchHandle_t search);
ORV_NET_API ORV_Net_SearchHandle_t ORV_Net_PicSearch(ORV_Net_LoginHandle_t login, const ORV_Net_RecSearchCond_t* cond);
ORV_NET_API bool ORV_Net_PicSearchNext(ORV_Net_SearchHandle_t search, ORV_Net_PicFile_t* out);
ORV_NET_API bool ORV_Net_PicSearchClose(ORV_Net_SearchHandle_t search);
ORV_NET_API ORV_Net_SearchHandle_t ORV_Net_BookMarkSearch(ORV_Net_LoginHandle_t login,
                                                          const ORV_Net_BookMarkSearchCond_t* cond);
ORV_NET_API bool ORV_Net_BookMarkSearchNext(ORV_Net_SearchHandle_t search, ORV_Net_BookMark_t* out);
ORV_NET_API bool ORV_Net_BookMarkSearchClose(ORV_Net_SearchHandle_t search);

/* Lock (keep from being overwritten), unlock or delete record files on the
 * device, delete pictures, add or delete bookmarks, each record as a search
 * gave it. Lists of 1 to 120 record files (97 pictures, 83 bookmarks); an
 * empty or longer list, or a null pointer, is refused with 163 before
 * anything is sent. */
ORV_NET_API bool ORV_Net_RecLock(ORV_Net_LoginHandle_t login, uint32_t count, const ORV_Net_RecFile_t* files);
ORV_NET_API bool ORV_Net_RecUnlock(ORV_Net_LoginHandle_t login, uint32_t count, const ORV_Net_RecFile_t* files);
ORV_NET_API bool ORV_Net_RecDelete(ORV_Net_LoginHandle_t login, uint32_t count, const ORV_Net_RecFile_t* files);
ORV_NET_API bool ORV_Net_PicDelete(ORV_Net_LoginHandle_t login, uint32_t count, const ORV_Net_PicFile_t* pictures);
ORV_NET_API bool ORV_Net_BookMarkAdd(ORV_Net_LoginHandle_t login, const ORV_Net_BookMark_t* mark);
ORV_NET_API bool ORV_Net_BookMarkDelete(ORV_Net_LoginHandle_t login, uint32_t count, const ORV_Net_BookMark_t* marks);

/* Picture browsing on a connection of its own. Prev and Next step to the
 * neighbouring picture: *size is the capacity of buffer on entry and the
 * picture's size on return. A null buffer only reports the size; a buffer
 * too small gives 163 (the picture is passed over either way). Pictures over
 * 8 MiB are refused with 164. Close frees the handle in every case. The
 * picture's bytes are the device's file as it sends it; buffer is the
 * caller's. Start: a browse handle, or 0 (163 for a null picture). Steps
 * and Close: false without an error for a handle of another kind, with 162
 * for an unknown one; Close is true when the device acknowledged it (see
 * Waits). */
ORV_NET_API ORV_Net_OpHandle_t ORV_Net_PicBrowse(ORV_Net_LoginHandle_t login, const ORV_Net_PicFile_t* picture);
ORV_NET_API bool ORV_Net_PicBrowsePrev(ORV_Net_OpHandle_t browse, uint32_t* size, uint8_t* buffer);
ORV_NET_API bool ORV_Net_PicBrowseNext(ORV_Net_OpHandle_t browse, uint32_t* size, uint8_t* buffer);
ORV_NET_API bool ORV_Net_PicBrowseClose(ORV_Net_OpHandle_t browse);

/* Record download into path (and path_1.ext, path_2.ext, ... beyond each
 * 1.5 GiB). Progress: percent 0..100 (99 while more than the announced size
 * arrives), state ORV_Net_TaskState_e: 0 starting, 1 done, 2 running, 3 no
 * data for 10.2 s or a file could not be written, 4 connection failed; stop
 * polling on 1, 3 and 4. Stop every download
 * started, finished or not: the stop frees the handle in every case and
 * returns whether the device acknowledged it.
 * Files are written under a temporary name beside them
 * (path.<8 hex digits>.part) and renamed into place when the download
 * completes, before the state reads 1. A download that fails or is stopped
 * leaves a file already at path as it was (its temporary files are
 * removed); where there was none, what was written is kept at path (nothing
 * when nothing was written). A path that names a folder or a file that may
 * not be written is refused (174). A download the library ends (its device
 * was lost and logged out, or its login removed) keeps its handle: progress
 * reports its end (4 for one that still ran), its files end as above, and
 * its stop frees the handle and returns true. */
ORV_NET_API ORV_Net_DownloadHandle_t ORV_Net_RecDownloadStart(ORV_Net_LoginHandle_t login,
                                                              const ORV_Net_RecFile_t* file, const char* path);
/* The start fails with 163 for a null record, an empty path or one of more
 * than 4095 bytes, 164 for an answer of another size. The handle is an
 * operation handle (ORV_Net_HandleInfoGet): the stop and the progress fail
 * without an error for a handle of another kind, with 162 for an unknown
 * one, 163 for a null pointer. */
ORV_NET_API bool ORV_Net_RecDownloadStop(ORV_Net_DownloadHandle_t download);
ORV_NET_API bool ORV_Net_RecDownloadProgressGet(ORV_Net_DownloadHandle_t download, uint32_t* percent,
                                                uint32_t* state);
/* Picture download is not provided: the start always returns 0 (and sets
 * no error of its own); the stop and the progress always fail with 162
 * (163 for a null pointer). Use the picture browsing above. */
ORV_NET_API ORV_Net_OpHandle_t ORV_Net_PicDownloadStart(ORV_Net_LoginHandle_t login, const ORV_Net_PicFile_t* picture,
                                                        const char* path);
ORV_NET_API bool ORV_Net_PicDownloadStop(ORV_Net_OpHandle_t download);
ORV_NET_API bool ORV_Net_PicDownloadProgressGet(ORV_Net_OpHandle_t download, uint32_t* percent, uint32_t* state);

/* ---- Live view, remote playback and display control. */

/* Play handles. Live views, remote playbacks, local record files and network
 * video-on-demand streams take their handles from disjoint ranges (the kind
 * in the top byte), so a handle of one kind never names a stream of another.
 * A display export given any play handle acts on that stream's display. */
typedef uint32_t ORV_Net_RealPlayHandle_t;
typedef uint32_t ORV_Net_PlayBackHandle_t;

typedef enum {
    NET_TRANS_TCP = 0 /* the only transport accepted */
} ORV_Net_TransMode_e;

/* Kind of a frame handed to the data callback. */
typedef enum {
    NET_FRAME_AUDIO = 1,
    NET_FRAME_I = 2, /* key frame */
    NET_FRAME_P = 3,
    NET_FRAME_B = 4
} ORV_Net_FrameKind_e;

/* What the data callback receives per frame: the frame record (an
 * ORV_Decoder_Frame_t, length 44 + payload), the payload alone, or the
 * frame as MPEG-TS packets of 188 bytes (the stream's first frame, its
 * first audio frame and every tenth video frame led by the PAT and PMT,
 * every fifth by a PCR packet; the frame header travels in the PES
 * header). */
typedef enum {
    /* data points to an ORV_Decoder_Frame_t (56 bytes: the 44-byte header,
     * then a pointer to the payload), not to the frame's bytes, while length
     * is 44 + the payload's length, the size of the frame as the device sent
     * it. Copying length bytes from data reads past the record; a frame is
     * copied right with:
     *   const ORV_Decoder_Frame_t* f = (const ORV_Decoder_Frame_t*)data;
     *   memcpy(out, &f->stFrameHead, 44); memcpy(out + 44, f->pPayload, length - 44); */
    NET_CBMODE_FRAME = 0,
    /* data points to length bytes, the payload alone. */
    NET_CBMODE_PAYLOAD = 1,
    NET_CBMODE_TS = 2
} ORV_Net_DataCBMode_e;

/* Formats of a local recording of a live view or playback. */
typedef enum {
    NET_SAVE_FRAME = 0,
    NET_SAVE_PAYLOAD = 1,
    NET_SAVE_TS = 2,
    NET_SAVE_AVI = 3
} ORV_Net_SaveFormat_e;

/* Commands of ORV_Net_PlayBackControl. SLOW and FAST halve or double the
 * playback speed (between 1/64 and 64 times); SPEED sets a speed code
 * directly; the others go to the device as they are. */
typedef enum {
    NET_PLAY_START = 1,
    NET_PLAY_STOP = 2,
    NET_PLAY_PAUSE = 3,
    NET_PLAY_RESUME = 4,
    NET_PLAY_SLOW = 5,
    NET_PLAY_FAST = 6,
    NET_PLAY_SPEED = 7,
    NET_PLAY_PREV_IFRAME = 8,
    NET_PLAY_NEXT_IFRAME = 9,
    NET_PLAY_STEP = 10
} ORV_Net_PlayCtrl_e;

typedef enum {
    NET_SPEED_NORMAL = 0,
    NET_SPEED_2X = 1,
    NET_SPEED_4X = 2,
    NET_SPEED_8X = 3,
    NET_SPEED_16X = 4,
    NET_SPEED_32X = 5,
    NET_SPEED_64X = 6,
    NET_SPEED_1_2 = 7,
    NET_SPEED_1_4 = 8,
    NET_SPEED_1_8 = 9,
    NET_SPEED_1_16 = 10,
    NET_SPEED_1_32 = 11,
    NET_SPEED_1_64 = 12
} ORV_Net_PlaySpeed_e;

#pragma pack(push, 1)

/* A live-view request. The library writes the stream connection's socket
 * into sock. */
typedef struct {
    uint8_t head[2];     /* head[0]: 1 main stream, 2 sub stream; head[1] passed on (send 1) */
    uint32_t eTransMode; /* ORV_Net_TransMode_e */
    uint32_t sock;
    uint8_t block;       /* non-zero: wait for the device's answer to the start */
} ORV_Net_RealPlayInfo_t;

/* A remote-playback request. The library writes the stream connection's
 * socket into sock. */
typedef struct {
    uint32_t volm;        /* passed on (send 0) */
    QVMX_Time_t StartTime;
    QVMX_Time_t StopTime;
    uint8_t HighQuality;  /* passed on (send 1) */
    uint32_t sock;
    uint8_t block;        /* non-zero: wait for the device's answer to the start */
} ORV_Net_PlayBackInfo_t;

#pragma pack(pop)

/* handle: the live-view or playback handle; kind: ORV_Net_FrameKind_e;
 * data and length as ORV_Net_DataCBMode_e says (in NET_CBMODE_FRAME data is
 * an ORV_Decoder_Frame_t*, not length bytes); user: the start's value. Not
 * called once the stop of the handle has returned.
 * Called on the library's stream thread of the device with every frame that
 * passed the checks; data is valid during the call only. The callback must
 * return quickly and must not start or stop streams of the same device. The
 * result is ignored. That one thread cuts the frames of every live view and
 * playback of the device: whatever a callback costs per frame delays every
 * other stream of the device by as much. A callback slower than its frames
 * arrive (at 25 pictures and 25 audio frames a second, 20 ms a frame takes
 * the whole second) holds the thread for good: the device's other streams
 * then get no frames, their buffers overflow and lose what comes, and their
 * recordings get nothing (their stops then fail with 174). Copy what you
 * need and return. That thread runs under SCHED_BATCH, as do the device's
 * receive thread and each stream's decode and play threads (and the same
 * threads of remote files and local playback, save the one that reads
 * them): woken, such a thread does not preempt the one running but starts
 * on an idle core or once that one sleeps; its nice value stays. The
 * display threads and the library's other threads keep the default policy. */
typedef uint32_t (*ORV_Net_RealDataCB)(uint32_t handle, uint32_t kind, void* data, uint32_t length, void* user);

/* Live view of one channel (counted from 0) on a connection of its own: the
 * live-view handle, or 0 with the connection's error or the device's
 * refusal. info is required (163) and its sock is written; fn may be null.
 * A window needs the decoder and player libraries (ORV_Net_Init with two
 * paths; else 165) and a running QApplication. window is a QWidget*
 * or null: without a window the data callback still receives every frame but
 * nothing is decoded or shown. Call from any thread: the display is made on
 * the GUI thread, without waiting for it, when the start comes from another
 * one. Streams started for one window share its display (a pane whose
 * stream is replaced while the old one's stop is still on its way): a stop
 * leaves it to the streams that still show there, the last one deletes it.
 * With info->block 0 the start returns once its request is sent; the
 * device answers on the stream's connection ahead of the media, and the
 * stream's state tells what became of the start (keep no timer of your
 * own): ORV_Net_RealPlayIsHaveVideo (or ORV_Net_PlayBackIsHaveVideo) of the
 * handle fails with the device's result as the last error once the device
 * refused the start (170 when it closed the connection without an answer),
 * and with 173 once the start's 5.2 s wait is over without an answer. That
 * is final: an answer that comes later is ignored. Such a handle plays
 * nothing, and its stop frees it and returns true. Until then, and for a
 * start the device accepted until its first picture however long that
 * takes (a device may begin a stream only at its next key frame), the call
 * sets no error. A stop meanwhile returns at once (true) without asking
 * the device: the library ends the start itself, on a thread of its own,
 * telling the device to stop the stream once the answer has come or the
 * wait is over, and nothing of the stream is called back once the stop has
 * returned. The same holds for ORV_Net_PlayBackStart. */
ORV_NET_API ORV_Net_RealPlayHandle_t ORV_Net_RealPlayStart(ORV_Net_LoginHandle_t login, uint8_t channel, HWND window,
                                                           ORV_Net_RealPlayInfo_t* info, ORV_Net_RealDataCB fn,
                                                           void* user, ORV_Net_DataCBMode_e mode);
/* Ends the stream here in every case and frees the handle; true when the
 * device also acknowledged the stop (see Waits above), for a stream the
 * library ended when the heartbeat lost its device, for a start without
 * waiting that failed, and at once for one whose answer has not come (the
 * library ends it, see ORV_Net_RealPlayStart). False without an error
 * for a handle of another kind, with 162 for an unknown one. */
ORV_NET_API bool ORV_Net_RealPlayStop(ORV_Net_RealPlayHandle_t handle);
/* Live-view or playback handle: the callback is called after every picture
 * drawn into the window, on the stream's display thread, with a painter
 * on the picture (see ORV_Player_DrawCB); null fn stops it, and another
 * fn replaces it, without waiting for a call under way. 162 for an
 * unknown handle. */
ORV_NET_API bool ORV_Net_RealPlayDrawCBRegister(uint32_t handle, ORV_Player_DrawCB fn, void* user);
/* Whether video decoders drop B frames: of a play handle's decoder, or with
 * 0 of every decoder, present and future. 162 for an unknown handle, 163
 * for a stream that decodes nothing (no window), 165 when the decoder
 * library is not initialised. */
ORV_NET_API bool ORV_Net_RealPlayBFrameThrow(uint32_t handle, bool throwB);
/* Asks the device for a key frame on the stream. */
ORV_NET_API bool ORV_Net_RealPlayIFrameMake(ORV_Net_RealPlayHandle_t handle);
/* Switches the stream's audio on the device on or off, and reads that
 * switch (*on 1 or 0; 163 for a null pointer, 164 for an answer that is not
 * one byte). These and ORV_Net_RealPlayIFrameMake take a live-view or a
 * playback handle (162 for neither). */
ORV_NET_API bool ORV_Net_RealPlayAudioSwitch(ORV_Net_RealPlayHandle_t handle, bool on);
ORV_NET_API bool ORV_Net_RealPlayAudioStatusGet(ORV_Net_RealPlayHandle_t handle, uint8_t* on);
/* Local recording of a live view or playback (either handle) into path,
 * from the next key frame on: NET_SAVE_FRAME writes every frame as received
 * (44-byte header and payload: the files ORV_Net_RecPlayStart plays),
 * NET_SAVE_PAYLOAD the payloads alone, NET_SAVE_TS an MPEG-2 transport
 * stream, NET_SAVE_AVI an AVI file (with "<path>.idx" beside it while it is
 * written). A file that reaches 1.5 GiB is continued in "<name>_1<.ext>",
 * "<name>_2<.ext>" and so on (the numbers go on across recordings of the
 * same handle); an AVI file also when the picture size or frame rate
 * changes. A start ends a running recording first; it fails with 163 for a
 * null path, one of more than 1023 bytes or an unknown format, and with 174
 * when the file cannot be created. An AVI file declares what was recorded:
 * its frame total and video length count pictures, its audio stream is
 * G.711 A-law or mu-law (8 bits a sample), PCM or AAC as the device sends
 * it, when the key frame that begins the file (or else the audio before
 * it) names the audio format; without one the file has no audio. MPEG-TS
 * (also NET_CBMODE_TS) lists the audio from its first frame on: AAC as
 * stream type 0x0F, G.711 and PCM as private data (0x06) with a
 * registration descriptor "ALAW", "ULAW" or "LPCM", which players that
 * know none of them pass over. The files are written on a thread of the
 * recording's own, fed through a queue of 8 MiB: no stream waits for a
 * disk, and the start waits for the disk to create the file a second at
 * most (else 174, and the file is removed if the disk creates it later).
 * A file that the writer of an earlier recording of this library still
 * holds (see the stop) is never written by two: the start waits for that
 * writer up to half a second, then fails with 174 and a log line that
 * says why. When the disk falls behind by the whole queue, frames are
 * dropped up to the next key frame (counted in the log). A write error (a
 * full disk) ends the recording at once (an AVI file is then completed as
 * far as the disk allows: the whole frames written, a header that counts
 * them and, where it fits, the index, so players read it) and raises
 * NET_EVT_SAVE_FAILED naming the file.
 * The stop hands what is queued to the recording's writer, which writes
 * it, completes the file (an AVI with its index) and ends by itself: the
 * file is whole when its writer ends, which on a fast disk is before the
 * stop returns, and on a slow one may be long after (ORV_Net_Cleanup waits
 * for such writers a while). The stop returns within a second whatever the
 * disk does. It returns true when the file can still be whole: no frame was
 * dropped and no write failed so far. It fails with 174 (and a log line
 * saying why) when it cannot: a write error, frames dropped, a file that
 * could not be completed, or a recording that got no whole frame (no key
 * frame came), which leaves no file. A write error after a stop that
 * returned true (while the writer completes the file) raises
 * NET_EVT_SAVE_FAILED; none begins after a stop that returned false, and
 * the stop waits for none under way. The
 * stop succeeds when nothing is being recorded. */
ORV_NET_API bool ORV_Net_RealPlayDataSaveStart(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format);
/* Ends the recording of a live-view or playback handle, as said above; 162
 * for an unknown handle. */
ORV_NET_API bool ORV_Net_RealPlayDataSaveStop(uint32_t handle);
/* Draws the last picture into the window again (after the window was
 * covered or resized); false with 166 when none has been shown yet or the
 * display shows nothing (bShowVideo 0). Any play handle: 162 unknown, 163
 * without a display. */
ORV_NET_API bool ORV_Net_RealPlayRefresh(uint32_t playHandle);
/* True while the display has drawn a picture within the last 2 s (a new
 * display counts as drawing for its first 2 s); false without a new error
 * otherwise. False with an error for a handle without a display (162 or
 * 163), and for a live view or playback started without waiting whose
 * start failed: the device's result, or 173 once the start went unanswered
 * for its 5.2 s (see ORV_Net_RealPlayStart). */
ORV_NET_API bool ORV_Net_RealPlayIsHaveVideo(uint32_t playHandle);

/* Remote playback of the device's recordings between two times. The data
 * callback receives frame records (NET_CBMODE_FRAME). info's times are the
 * device's wall clock; window, info, block, the threads and the errors as
 * ORV_Net_RealPlayStart. When the range ends, the device ends the playback
 * with NET_EVT_PLAYBACK_END (dwHandle the login, szData's first 4 bytes the
 * playback handle, 0 when none matched); stop the handle then. */
ORV_NET_API ORV_Net_PlayBackHandle_t ORV_Net_PlayBackStart(ORV_Net_LoginHandle_t login, uint8_t channel, HWND window,
                                                           ORV_Net_PlayBackInfo_t* info, ORV_Net_RealDataCB fn,
                                                           void* user);
/* As ORV_Net_RealPlayStop. */
ORV_NET_API bool ORV_Net_PlayBackStop(ORV_Net_PlayBackHandle_t handle);
/* The time stamp of the last frame received as this machine's local date
 * and time (TZ); all zero before the first one; 3 for a time stamp no date
 * can have. */
ORV_NET_API bool ORV_Net_PlayBackCurrentTimeGet(ORV_Net_PlayBackHandle_t handle, QVMX_Time_t* out);
/* As ORV_Net_RealPlayDrawCBRegister, for playback handles only. */
ORV_NET_API bool ORV_Net_PlayBackDrawCBRegister(ORV_Net_PlayBackHandle_t handle, ORV_Player_DrawCB fn, void* user);
/* value: the speed code (ORV_Net_PlaySpeed_e) of NET_PLAY_SPEED, else
 * ignored. At any speed but normal the pictures are shown as they come,
 * not at their time stamps. False without an error for a handle of
 * another kind. */
ORV_NET_API bool ORV_Net_PlayBackControl(ORV_Net_PlayBackHandle_t handle, ORV_Net_PlayCtrl_e cmd, uint32_t value);
/* As ORV_Net_RealPlayAudioSwitch and ORV_Net_RealPlayAudioStatusGet. */
ORV_NET_API bool ORV_Net_PlayBackAudioSwitch(ORV_Net_PlayBackHandle_t handle, bool on);
ORV_NET_API bool ORV_Net_PlayBackAudioStatusGet(ORV_Net_PlayBackHandle_t handle, uint8_t* on);
/* The same calls as ORV_Net_RealPlayRefresh and ORV_Net_RealPlayIsHaveVideo. */
ORV_NET_API bool ORV_Net_PlayBackRefresh(uint32_t playHandle);
ORV_NET_API bool ORV_Net_PlayBackIsHaveVideo(uint32_t playHandle);

/* Display control of any play handle: digital zoom and a BMP snapshot of the
 * last picture shown. A handle without a display (started without a window,
 * or its display still to be made on the GUI thread) fails with 163, an
 * unknown one with 162. */

/* Zoom in or out by one step (ORV_Player_DebugConf_t.fZoomStep), back to
 * the whole picture, or move the zoomed picture by the distance from one
 * window point (pixels) to the other. 166 when the display refuses. */
ORV_NET_API bool ORV_Net_VideoCtrl_ZoomIn(uint32_t playHandle);
ORV_NET_API bool ORV_Net_VideoCtrl_ZoomOut(uint32_t playHandle);
ORV_NET_API bool ORV_Net_VideoCtrl_ZoomRevert(uint32_t playHandle);
ORV_NET_API bool ORV_Net_VideoCtrl_ZoomMove(uint32_t playHandle, POINT* from, POINT* to);
/* Writes the picture the display showed last to path as a 24-bit BMP file,
 * on the calling thread: 163 for a null path or a handle without a display
 * (a live view started without a window has none: use ORV_Net_DevShot, or
 * decode the data callback's frames yourself), 174 when nothing has been
 * shown yet or the file cannot be written. */
ORV_NET_API bool ORV_Net_Shot(uint32_t playHandle, const char* path);

/* ---- Local record files: recordings made with NET_SAVE_FRAME and record
 * downloads, played in a window (a QWidget*, or null to play without
 * showing). Every open file is read on one library thread and paced by its
 * frames' time stamps at its own speed; at twice normal speed and faster
 * only key frames are shown, and audio plays at normal speed only. The
 * display exports above accept these handles too. Calls with a handle that
 * is not open (or before the first start) fail without a last error. */
typedef uint32_t ORV_Net_RecPlayHandle_t;

/* States of ORV_Net_RecPlayCurInfoGet. */
typedef enum {
    NET_RECPLAY_PLAYING = 1,
    NET_RECPLAY_STOPPED = 2, /* stopped, or at the end of the file */
    NET_RECPLAY_PAUSED = 3,
    NET_RECPLAY_RESUMED = 4  /* playing after a resume */
} ORV_Net_RecPlayState_e;

/* Indexes the file and starts playing it at once. Fails (0) with 163 for a
 * null or empty path or one of more than 1023 bytes, and with 174 for a file
 * that cannot be read, is not a regular file (a named pipe or a device is
 * refused without waiting) or holds no whole frame (a header and all of its
 * payload: an MPEG-TS file or a file cut short within its first frame
 * holds none). A file may begin with foreign bytes (up to 640 KiB) and hold
 * damaged frames or impossible lengths: indexing and playing pass over them
 * to the next frame, so times, seeks and fast playback reach the end. A
 * frame of more than 3,110,400 payload bytes counts as damaged, also a key
 * frame. */
ORV_NET_API ORV_Net_RecPlayHandle_t ORV_Net_RecPlayStart(HWND window, const char* path);
/* Ends the playback, closes the file and frees the handle. */
ORV_NET_API bool ORV_Net_RecPlayStop(ORV_Net_RecPlayHandle_t handle);
/* START plays (also after the end, from where it stopped); STOP rewinds to
 * the first frame, resets the speed and stops; PAUSE, RESUME; SLOW and FAST
 * halve and double the speed between 1/16 and 16 times; SPEED sets the speed
 * code value (ORV_Net_PlaySpeed_e); PREV_IFRAME and NEXT_IFRAME show the key
 * frame before the current frame or the next one; STEP pauses and shows the
 * next picture. False for another command or speed code. */
ORV_NET_API bool ORV_Net_RecPlayCtrl(ORV_Net_RecPlayHandle_t handle, ORV_Net_PlayCtrl_e cmd, uint32_t value);
/* position: a fraction of the file length, held to 0..1 (NaN fails with
 * 163); playing goes on from the first key frame there or after, and ends
 * when there is none. A file without a key frame that can be played goes on
 * from the first frame there or after. */
ORV_NET_API bool ORV_Net_RecPlayPosSet(ORV_Net_RecPlayHandle_t handle, float position);
/* How far the file has been read, as a fraction of its length, 0 to 1;
 * 163 for a null pointer. */
ORV_NET_API bool ORV_Net_RecPlayPosGet(ORV_Net_RecPlayHandle_t handle, float* position);
/* path: null, or room for 1024 bytes; speedCode: ORV_Net_PlaySpeed_e;
 * state: ORV_Net_RecPlayState_e. */
ORV_NET_API bool ORV_Net_RecPlayCurInfoGet(ORV_Net_RecPlayHandle_t handle, char* path, uint32_t* speedCode,
                                           uint32_t* state);
/* Whole seconds from the first key frame to the last frame (from the first
 * frame when no key frame can be played), damaged frames left out. */
ORV_NET_API bool ORV_Net_RecPlayTotleTimeGet(ORV_Net_RecPlayHandle_t handle, uint32_t* seconds);
/* Whole seconds from the first key frame to the frame shown last; the total
 * once stopped or at the end. */
ORV_NET_API bool ORV_Net_RecPlayPlayedTimeGet(ORV_Net_RecPlayHandle_t handle, uint32_t* seconds);
/* Local files have no audio switch: both always fail (a null pointer with
 * 163), *on is left as it was. */
ORV_NET_API bool ORV_Net_RecPlayAudioSwitch(ORV_Net_RecPlayHandle_t handle, bool on);
ORV_NET_API bool ORV_Net_RecPlayAudioStatusGet(ORV_Net_RecPlayHandle_t handle, uint8_t* on);
/* Any play handle, as ORV_Net_PlayBackRefresh. */
ORV_NET_API bool ORV_Net_RecPlayRefresh(uint32_t playHandle);

/* ---- Network video-on-demand: an MPEG-2 transport stream (H.264 video,
 * AAC audio, or the streams this library saves with NET_SAVE_TS) played in
 * a window (a QWidget*, or null to decode nothing). Addresses:
 *   udp://[@][HOST]:PORT[?OPTIONS]
 *                    PORT: 1 to 65535 in decimal digits alone; HOST: an
 *                    IPv4 address or a name, no IPv6; OPTIONS ignored.
 *                    Received on PORT of every interface, whatever HOST
 *                    says: udp://:PORT, udp://@:PORT, udp://localhost:PORT
 *                    and udp://NAME:PORT all listen there. When HOST names
 *                    exactly one address of another machine (a dotted IPv4
 *                    address, or a name resolved once at the start), only
 *                    datagrams from it are taken; no HOST, an address of
 *                    this machine, or a name with several addresses or
 *                    none (logged) take any sender.
 *   udp://[@]GROUP:PORT
 *                    a multicast group (224.0.0.0 to 239.255.255.255),
 *                    joined on the default interface.
 *   rtsp://[USER:PASSWORD@]HOST[:PORT]/PATH
 *                    the RTSP server at HOST (dotted IPv4, port 554 by
 *                    default) is asked to send the stream by UDP to a port
 *                    of this machine (SETUP, following up to four
 *                    redirects, then PLAY); only datagrams from that
 *                    server are taken. The SETUP names destination
 *                    127.0.0.1 for a server on this machine; a server
 *                    elsewhere is given this machine's address on the
 *                    control connection instead, since one that honoured
 *                    127.0.0.1 would send the stream to itself. The
 *                    printed "send SETUP(...)" line shows the destination
 *                    sent. The session is kept alive with an OPTIONS every
 *                    3 s and ended with a TEARDOWN at the stop.
 *                    Credentials never appear in the log.
 * Schemes are matched without regard to case. With bEncrypt the key
 * frames' payloads are decrypted with the device key (AES-128 ECB over
 * their first tenth, in whole 16-byte blocks). The display exports above
 * accept these handles too.
 *
 * Foreign streams (without this library's frame headers) give video frames
 * of type P and ADTS AAC audio frames, time-stamped from the PES time
 * stamps (90 kHz to microseconds); a frame is handed on when the next one
 * of its stream begins. A sender that moves to another program (a new PAT
 * or PMT version, other PIDs) is followed there. */
typedef uint32_t ORV_Net_VodHandle_t;

/* Fails (0) with 163 for another scheme, an address of more than 1023
 * characters, a UDP host of more than 255 characters, a port that is
 * missing or not 1 to 65535 in digits alone, an IPv6 host, or an RTSP
 * address with a space or control character or of more than 255
 * characters; 167, 168 or 169 when its socket cannot be made (169: the
 * port is taken); for RTSP with 171 when the server cannot be reached or
 * answers the set-up or the play with an error, 172 when a request cannot
 * be sent and 173 when an answer does not come within 5 s. May wait up to
 * 5 s per RTSP request, and for the system's resolver on a UDP host name. */
ORV_NET_API ORV_Net_VodHandle_t ORV_Net_NetVodStart(HWND window, const char* url, bool bEncrypt);
/* Ends the stream (an RTSP session with a TEARDOWN, not waiting for its
 * answer) and frees the handle. */
ORV_NET_API bool ORV_Net_NetVodStop(ORV_Net_VodHandle_t handle);

#ifdef __cplusplus
}
#endif

#endif
