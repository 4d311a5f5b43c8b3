/* SPDX-License-Identifier: Apache-2.0 */
#ifndef ORV_DECODER_SDK_H
#define ORV_DECODER_SDK_H
/*
 * libORV_Decoder_SDK.so: turns device media frames into decoded pictures
 * (H.264) and sound blocks (G.711 A-law and mu-law, PCM, AAC).
 *
 * Life cycle: ORV_Decoder_InitProtocol once per user of the library, then per
 * stream a video and an audio decoder, one decode call per frame, every
 * filled record given back through its release export, the decoders deleted
 * when the stream ends, and ORV_Decoder_FreeProtocol once per init. Every
 * export but init, free, the two version functions and the two release
 * functions fails (false or 0) while the library is not initialised.
 *
 * Threads: calls on one decoder handle must come from one thread at a time,
 * and a decoder must not be deleted while a call on it runs. The release
 * exports touch only the record and may be called from any thread.
 */
#include <stdbool.h>
#include <stdint.h>

#include "QVMX_FrameHead.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ORV_DECODER_BUILD)
#define ORV_DECODER_API __attribute__((visibility("default")))
#else
#define ORV_DECODER_API
#endif

/* Decoder handles: non-zero ids, never reused within a process run; 0 is failure. */
typedef uint32_t ORV_Decoder_VideoHandle_t;
typedef uint32_t ORV_Decoder_AudioHandle_t;

#define ORV_DECODER_SDK_VERSION 0x00010000u
#define ORV_DECODER_SDK_BUILD_VERSION 0u

/*
 * One decoded picture in three separate 8-bit 4:2:0 planes. An in-memory
 * record with its natural 64-bit layout (72 bytes).
 *
 * pY, pV, pU: three heap blocks owned by the record from a successful
 * ORV_Decoder_VideoDecode until ORV_Decoder_ReleaseYUVFrame, which frees
 * them and zeroes the record. Copying the record by value moves that
 * ownership; release exactly one copy.
 */
typedef struct ORV_Decoder_YUVFrame_t {
    int32_t iWidth;          /* picture width in pixels */
    int32_t iHeight;         /* picture height in pixels */
    int32_t iStrideY;        /* bytes per row of pY */
    int32_t iStrideU;        /* bytes per row of pU (Cb) */
    int32_t iStrideV;        /* bytes per row of pV (Cr) */
    int32_t iFormat;         /* 0: the three planes above (YV12 order when shown) */
    uint8_t bSizeChanged;    /* 1: size differs from this decoder's previous picture */
    uint8_t* pY;             /* iHeight rows of iStrideY bytes */
    uint8_t* pV;             /* iHeight/2 rows of iStrideV bytes */
    uint8_t* pU;             /* iHeight/2 rows of iStrideU bytes */
    uint64_t i64TimeStamp;   /* microseconds, of the frame that started this picture */
    uint32_t dwMotionMask;   /* from the frame header: bit i = motion in area i */
    uint32_t dwCoverAlarm;   /* from the frame header: non-zero = cover alarm */
} ORV_Decoder_YUVFrame_t;

/*
 * One decoded sound block: 16-bit little-endian signed samples, channels
 * interleaved (PCM input passes through as it came). In-memory record,
 * natural 64-bit layout (32 bytes).
 *
 * pData: one heap block owned by the record from a successful
 * ORV_Decoder_AudioDecode until ORV_Decoder_ReleasePCMFrame.
 */
typedef struct ORV_Decoder_PCMFrame_t {
    int32_t iChannels;       /* 1 or 2 */
    int32_t iSampleRate;     /* samples per second */
    int32_t iDataLen;        /* bytes in pData */
    uint8_t* pData;
    uint64_t i64TimeStamp;   /* microseconds, from the frame header */
} ORV_Decoder_PCMFrame_t;

QVMX_STATIC_ASSERT(sizeof(ORV_Decoder_YUVFrame_t) == 72, "YUV record: natural 64-bit layout");
QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Decoder_YUVFrame_t, bSizeChanged) == 24, "bSizeChanged at 24");
QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Decoder_YUVFrame_t, pY) == 32, "pY at 32");
QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Decoder_YUVFrame_t, i64TimeStamp) == 56, "time stamp at 56");
QVMX_STATIC_ASSERT(sizeof(ORV_Decoder_PCMFrame_t) == 32, "PCM record: natural 64-bit layout");
QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Decoder_PCMFrame_t, pData) == 16, "pData at 16");
QVMX_STATIC_ASSERT(sizeof(bool) == 1, "bool in the C API is one byte");

/* Creates the library's state on the first call; counts one more user. */
ORV_DECODER_API bool ORV_Decoder_InitProtocol(void);
/* Counts one user less; the last one destroys every decoder still open. */
ORV_DECODER_API void ORV_Decoder_FreeProtocol(void);
ORV_DECODER_API uint32_t ORV_Decoder_GetSDKVersion(void);       /* 0x00010000 */
ORV_DECODER_API uint32_t ORV_Decoder_GetSDKBuildVersion(void);  /* 0 */

/* A new H.264 or audio decoder (the audio one takes every codec of
 * QVMX_AudioCodec_e, frame by frame); 0 when not initialised. */
ORV_DECODER_API ORV_Decoder_VideoHandle_t ORV_Decoder_CreateVideoDecoder(void);
ORV_DECODER_API ORV_Decoder_AudioHandle_t ORV_Decoder_CreateAudioDecoder(void);
/* Closes and reopens the H.264 codec; the next picture reports bSizeChanged. */
ORV_DECODER_API bool ORV_Decoder_ResetVideoDecoder(ORV_Decoder_VideoHandle_t hVideo);
/* Closes the AAC instance; the next AAC frame opens a new one. */
ORV_DECODER_API bool ORV_Decoder_ResetAudioDecoder(ORV_Decoder_AudioHandle_t hAudio);

/*
 * Decodes one H.264 frame (frameLen = 44 + payload length). True when a
 * picture results; then *pOut holds three planes until
 * ORV_Decoder_ReleaseYUVFrame. packPlanes true: copies with the rows packed
 * tightly (strides width, width/2, width/2), blocks the caller may write.
 * packPlanes false: the decoder's own picture, with its line sizes, lent
 * without a copy: read it only (later pictures are predicted from it); it
 * stays valid until released, also after the decoder is deleted. On false
 * *pOut holds no planes.
 */
ORV_DECODER_API bool ORV_Decoder_VideoDecode(ORV_Decoder_VideoHandle_t hVideo,
                                             const ORV_Decoder_Frame_t* pFrame, int32_t iFrameLen,
                                             ORV_Decoder_YUVFrame_t* pOut, bool bPackPlanes);
/* Frees the record's planes and zeroes it; false for null. Works whether or
 * not the library is initialised. */
ORV_DECODER_API bool ORV_Decoder_ReleaseYUVFrame(ORV_Decoder_YUVFrame_t* pYUV);
/* hVideo 0: sets the default for new decoders and every existing one. */
ORV_DECODER_API bool ORV_Decoder_ThrowBFrame(ORV_Decoder_VideoHandle_t hVideo, int32_t iThrowB);

/* Decodes one audio frame; on true *pOut owns pData. On false *pOut holds no block. */
ORV_DECODER_API bool ORV_Decoder_AudioDecode(ORV_Decoder_AudioHandle_t hAudio,
                                             const ORV_Decoder_Frame_t* pFrame, int32_t iFrameLen,
                                             ORV_Decoder_PCMFrame_t* pOut);
/* As ORV_Decoder_ReleaseYUVFrame, for pData. */
ORV_DECODER_API bool ORV_Decoder_ReleasePCMFrame(ORV_Decoder_PCMFrame_t* pPCM);

/* Frees the handle and closes the decoder, waiting for a decode call still
 * running on it; false for an unknown handle. Pictures and sound blocks it
 * made stay valid until released. */
ORV_DECODER_API bool ORV_Decoder_DeleteVideoDecoder(ORV_Decoder_VideoHandle_t hVideo);
ORV_DECODER_API bool ORV_Decoder_DeleteAudioDecoder(ORV_Decoder_AudioHandle_t hAudio);
/* How many decoders are open. */
ORV_DECODER_API uint32_t ORV_Decoder_GetVideoDecoderCount(void);
ORV_DECODER_API uint32_t ORV_Decoder_GetAudioDecoderCount(void);

#ifdef __cplusplus
}
#endif

#endif /* ORV_DECODER_SDK_H */
