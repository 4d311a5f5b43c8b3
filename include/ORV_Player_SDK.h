/* SPDX-License-Identifier: Apache-2.0 */
#ifndef ORV_PLAYER_SDK_H
#define ORV_PLAYER_SDK_H
/*
 * libORV_Player_SDK.so: shows decoded pictures in windows, plays decoded
 * sound blocks, captures sound from the default recording device and writes
 * BMP snapshots.
 *
 * Life cycle: ORV_Player_InitProtocol once per user; register the two release
 * callbacks; per stream create an audio output and a video display (on the
 * GUI thread), feed them, delete them; ORV_Player_FreeProtocol once per init.
 * Every export but init, free and the version functions fails (false or 0)
 * while the library is not initialised.
 *
 * Ownership: a picture or sound block accepted by ORV_Player_VideoDisplay or
 * ORV_Player_AudioPlay (true result) belongs to the player until it comes
 * back, exactly once, through the release callback registered before the
 * output was created. A refused record stays the caller's.
 *
 * Windows: an HWND is an opaque pointer to a QWidget; an HDC handed to the
 * draw callback is an opaque pointer to a QPainter on the composed picture,
 * valid only during the call. Displays are created on the GUI thread; every
 * other export may be called from any thread.
 */
#include <stdbool.h>
#include <stdint.h>

#include "ORV_Decoder_SDK.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ORV_PLAYER_BUILD)
#define ORV_PLAYER_API __attribute__((visibility("default")))
#else
#define ORV_PLAYER_API
#endif

#ifndef ORV_WINDOW_TYPES_DEFINED
#define ORV_WINDOW_TYPES_DEFINED
typedef void* HWND;  /* QWidget* */
typedef void* HDC;   /* QPainter* */
typedef struct tagPOINT {
    int32_t x;
    int32_t y;
} POINT;
typedef struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} RECT;
#endif

/* Output handles: non-zero ids, never reused within a process run; 0 is failure. */
typedef uint32_t ORV_Player_VideoHandle_t;
typedef uint32_t ORV_Player_AudioHandle_t;

#define ORV_PLAYER_SDK_VERSION 0x00010000u
#define ORV_PLAYER_SDK_BUILD_VERSION 0u

#define ORV_PLAYER_MAX_AREAS 32

/* ORV_Player_DebugConf_t.bSync of a display that shows a live stream. */
#define ORV_PLAYER_SYNC_LIVE 2

#pragma pack(push, 1)
/* Configuration of one video display (colours are 0x00BBGGRR). */
typedef struct ORV_Player_DebugConf_t {
    uint8_t bSync;           /* 1: show at presentation time; 0: as fast as they come;
                                2: as 1 for a live stream, whose clock follows the stream
                                (a picture more than the delay plus a frame early, or two
                                in a row that late, re-anchor it, and so do 3 waiting
                                pictures beyond those the delay holds; a second of pictures
                                that all came early moves it by their least lead); the
                                display stays live when 1 is set later */
    uint8_t bShowVideo;      /* 0: take pictures off the queue without rendering */
    uint8_t bShowMotion;     /* frame the motion areas of each picture */
    uint32_t crMotion;
    uint8_t bShowCover;      /* frame the picture while its cover alarm is set */
    uint32_t crCover;
    uint8_t bShowInfo;       /* draw the statistics text */
    uint32_t crInfoText;
    float fZoomStep;         /* fraction of half the window width per zoom step */
    uint8_t bKeepAspect;     /* letterbox to the picture's aspect ratio */
    uint32_t dwDelayFrames;  /* presentation delay in frames of 40 ms */
} ORV_Player_DebugConf_t;

typedef struct ORV_Player_DArea_t {
    uint16_t wLeft;
    uint16_t wTop;
    uint16_t wRight;
    uint16_t wBottom;
} ORV_Player_DArea_t;

/* Areas of a motion or cover overlay, in units of a wCols x wRows grid. */
typedef struct ORV_Player_DConf_t {
    uint8_t bEnable;
    uint16_t wCols;
    uint16_t wRows;
    ORV_Player_DArea_t stArea[ORV_PLAYER_MAX_AREAS];
} ORV_Player_DConf_t;
#pragma pack(pop)

QVMX_STATIC_ASSERT(sizeof(ORV_Player_DebugConf_t) == 26, "display configuration is 26 bytes");
QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Player_DebugConf_t, crMotion) == 3, "crMotion at 3");
QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Player_DebugConf_t, bShowCover) == 7, "bShowCover at 7");
QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Player_DebugConf_t, crCover) == 8, "crCover at 8");
QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Player_DebugConf_t, bShowInfo) == 12, "bShowInfo at 12");
QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Player_DebugConf_t, crInfoText) == 13, "crInfoText at 13");
QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Player_DebugConf_t, fZoomStep) == 17, "fZoomStep at 17");
QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Player_DebugConf_t, bKeepAspect) == 21, "bKeepAspect at 21");
QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Player_DebugConf_t, dwDelayFrames) == 22, "dwDelayFrames at 22");
QVMX_STATIC_ASSERT(sizeof(ORV_Player_DConf_t) == 261, "overlay record is 261 bytes");
QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Player_DConf_t, stArea) == 5, "areas at 5");

/* Called on the display thread after every rendered picture, also when the
 * picture could not be scaled or the window has no area. hDC is a QPainter*
 * on the composed picture (in a window without area: on a device of no area,
 * whose drawing shows nowhere), valid during the call only; hWnd only names
 * the window (do not touch the widget from this thread). */
typedef void (*ORV_Player_DrawCB)(HWND hWnd, HDC hDC, void* pUser);
/* Hands a picture back; the callee frees its planes. May run on the display
 * thread or on the thread that deletes the display. */
typedef void (*ORV_Player_ReleaseYUVCB)(ORV_Decoder_YUVFrame_t* pYUV, void* pUser);
/* Hands a sound block back; the callee frees its data. */
typedef void (*ORV_Player_ReleasePCMCB)(ORV_Decoder_PCMFrame_t* pPCM, void* pUser);
/* One captured chunk (2000 bytes, 16 kHz mono 16-bit), valid during the call. */
typedef void (*ORV_Player_CaptureCB)(uint8_t* pData, uint32_t dwLen, void* pUser);

/* Digital zoom commands of ORV_Player_VideoCtrl. */
#define ORV_PLAYER_ZOOM_IN 0
#define ORV_PLAYER_ZOOM_OUT 1
#define ORV_PLAYER_ZOOM_RESET 2
#define ORV_PLAYER_ZOOM_MOVE 3

/* Creates the library's state on the first call and counts one more user;
 * false only when memory runs out. */
ORV_PLAYER_API bool ORV_Player_InitProtocol(void);
/* Counts one user less; the last one deletes every display and audio output
 * and ends a capture. */
ORV_PLAYER_API void ORV_Player_FreeProtocol(void);
/* ORV_PLAYER_SDK_VERSION and ORV_PLAYER_SDK_BUILD_VERSION of the library
 * loaded; also before init. */
ORV_PLAYER_API uint32_t ORV_Player_GetSDKVersion(void);
ORV_PLAYER_API uint32_t ORV_Player_GetSDKBuildVersion(void);

/* A display that paints into the QWidget hWnd; on the GUI thread only (0
 * elsewhere, or for a null window). A window that has a display already
 * gets that display's handle again. */
ORV_PLAYER_API ORV_Player_VideoHandle_t ORV_Player_CreateVideoDisplay(HWND hWnd);
/* The callback that gets back every picture of the displays created after
 * this call (see Ownership above). True once initialised. */
ORV_PLAYER_API bool ORV_Player_RigisterReleaseYUVFun(ORV_Player_ReleaseYUVCB pfn, void* pUser);
/* An audio output on the default sound device, already playing (see
 * ORV_Player_PlaySound); 0 when no sound device opens. */
ORV_PLAYER_API ORV_Player_AudioHandle_t ORV_Player_CreateAudioPlay(void);
/* As ORV_Player_RigisterReleaseYUVFun, for the sound blocks of the audio
 * outputs created afterwards. */
ORV_PLAYER_API bool ORV_Player_RigisterReleasePCMFun(ORV_Player_ReleasePCMCB pfn, void* pUser);

/* Queues a picture (1024 at most) to be shown at its time stamp. True: the
 * player owns it from now on; false (unknown display, full queue, null
 * picture): it stays the caller's. */
ORV_PLAYER_API bool ORV_Player_VideoDisplay(ORV_Player_VideoHandle_t hVideo, ORV_Decoder_YUVFrame_t* pYUV);
/* Writes the picture shown last to pszPath as a 24-bit BMP file, on the
 * calling thread; false before the first picture or when the file cannot
 * be written. */
ORV_PLAYER_API bool ORV_Player_VideoShotLast(ORV_Player_VideoHandle_t hVideo, const char* pszPath);
/* Draws the picture shown last into the window again; false before the
 * first picture or while bShowVideo is 0. */
ORV_PLAYER_API bool ORV_Player_RefreshPlay(ORV_Player_VideoHandle_t hVideo);
/* Writes *pYUV to pszPath as a 24-bit BMP file; the picture stays the
 * caller's. */
ORV_PLAYER_API bool ORV_Player_VideoShot(ORV_Decoder_YUVFrame_t* pYUV, const char* pszPath);
/* Sets the display's draw callback (null: none). A picture being drawn at
 * that moment may still call the old one once. */
ORV_PLAYER_API bool ORV_Player_RigisterDrawFun(ORV_Player_VideoHandle_t hVideo, ORV_Player_DrawCB pfn, void* pUser);
/* Digital zoom: iType one of ORV_PLAYER_ZOOM_*; ZOOM_MOVE moves the zoomed
 * picture by the distance from pFrom to pTo (window pixels, both
 * required; false when the picture is not zoomed or the points are
 * equal). False for another type. */
ORV_PLAYER_API bool ORV_Player_VideoCtrl(ORV_Player_VideoHandle_t hVideo, int32_t iType, POINT* pFrom, POINT* pTo);
/* True while the display has drawn a picture within the last 2 s. */
ORV_PLAYER_API bool ORV_Player_IsHaveVideo(ORV_Player_VideoHandle_t hVideo);
/* The areas framed by the motion and cover overlays (copied; null clears
 * them); ORV_Player_DebugConf_t switches each overlay on. */
ORV_PLAYER_API bool ORV_Player_SetMotionDConf(ORV_Player_VideoHandle_t hVideo, ORV_Player_DConf_t* pConf);
ORV_PLAYER_API bool ORV_Player_SetCoverDConf(ORV_Player_VideoHandle_t hVideo, ORV_Player_DConf_t* pConf);
/* hVideo 0: the default for new displays, applied to every existing one too.
 * The record is copied. */
ORV_PLAYER_API bool ORV_Player_SetDebugConf(ORV_Player_VideoHandle_t hVideo, ORV_Player_DebugConf_t* pConf);
ORV_PLAYER_API bool ORV_Player_GetDebugConf(ORV_Player_VideoHandle_t hVideo, ORV_Player_DebugConf_t* pConf);

/* Queues a sound block to be played at its time stamp. True: the player
 * owns it from now on; false (unknown output, stopped, full queue, null
 * block): it stays the caller's. */
ORV_PLAYER_API bool ORV_Player_AudioPlay(ORV_Player_AudioHandle_t hAudio, ORV_Decoder_PCMFrame_t* pPCM);
/* No volume of its own: SetVolume always fails, GetVolume always gives 0. */
ORV_PLAYER_API bool ORV_Player_SetVolume(ORV_Player_AudioHandle_t hAudio, int32_t iVolume);
ORV_PLAYER_API int32_t ORV_Player_GetVolume(ORV_Player_AudioHandle_t hAudio);
/* Starts or stops the output's play thread (PlaySound false while it
 * plays); a stopped output refuses blocks. */
ORV_PLAYER_API bool ORV_Player_PlaySound(ORV_Player_AudioHandle_t hAudio);
ORV_PLAYER_API bool ORV_Player_StopSound(ORV_Player_AudioHandle_t hAudio);

/* Ends the display or output (its thread within about 3 s), hands its
 * queued records back through the release callback and frees the handle;
 * no callback of it runs after that, unless another thread was inside a
 * call on it at that moment, until that call returns. False from inside the
 * display's or output's own callbacks. */
ORV_PLAYER_API bool ORV_Player_DeleteVideoDisplay(ORV_Player_VideoHandle_t hVideo);
ORV_PLAYER_API bool ORV_Player_DeleteAudioPlay(ORV_Player_AudioHandle_t hAudio);
ORV_PLAYER_API uint32_t ORV_Player_GetVideoDisplayCount(void);
ORV_PLAYER_API uint32_t ORV_Player_GetAudioPlayCount(void);

/* Captures sound from the default recording device and calls pfn on the
 * capture thread with each chunk (see ORV_Player_CaptureCB); a running
 * capture is stopped first. False when no device opens, or from inside the
 * callback. */
ORV_PLAYER_API bool ORV_Player_StartAudioCapture(ORV_Player_CaptureCB pfn, void* pUser);
/* Ends the capture; once it has returned (called from another thread than
 * the callback's) the callback is not called again. */
ORV_PLAYER_API bool ORV_Player_StopAudioCapture(void);

#ifdef __cplusplus
}
#endif

#endif /* ORV_PLAYER_SDK_H */
