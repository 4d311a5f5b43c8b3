/* SPDX-License-Identifier: Apache-2.0 */
#ifndef QVMX_FRAMEHEAD_H
#define QVMX_FRAMEHEAD_H
/*
 * The media frame of the device streams and recordings: a 44-byte header
 * followed by its payload, nothing between frames. The header is a wire and
 * file record: packed, every multi-byte field little-endian. This header is
 * shared by the network library (which cuts frames out of streams) and the
 * decoder library (which decodes them).
 */
#include <stdint.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "QVMX_FrameHead_t is read in place and needs a little-endian host"
#endif

/* The layout checks of the public headers. Before C11, _Static_assert is
 * an extension of the compilers that build this suite: __extension__ keeps
 * a -pedantic C99 build quiet about it. */
#ifdef __cplusplus
#define QVMX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QVMX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define QVMX_STATIC_ASSERT(cond, msg) __extension__ _Static_assert(cond, msg)
#endif

/* byFrameType */
typedef enum QVMX_FrameType_e {
    QVMX_FRAME_P = 0xA0,
    QVMX_FRAME_I = 0xA1,     /* key frame */
    QVMX_FRAME_B = 0xA2,
    QVMX_FRAME_A3 = 0xA3,    /* not a sync type for the assembler; decoded like P */
    QVMX_FRAME_AUDIO = 0xA4
} QVMX_FrameType_e;

/* byAudioCodec of an audio frame */
typedef enum QVMX_AudioCodec_e {
    ACODEC_G711A = 1,
    ACODEC_G711U = 2,
    ACODEC_PCM = 3,
    ACODEC_AAC = 7
} QVMX_AudioCodec_e;

/*
 * byAudioAttr: bits 0-3 sample rate index (1 8000, 2 16000, 3 24000,
 * 4 32000, 5 44100, 6 48000 Hz), bits 4-5 sample width (1 8, 2 16, 3 24
 * bits), bits 6-7 channels (01 one, 10 two). Any other value in a part makes
 * the whole byte invalid.
 */
#define QVMX_AUDIOATTR_RATE_MASK 0x0F
#define QVMX_AUDIOATTR_BITS_SHIFT 4
#define QVMX_AUDIOATTR_BITS_MASK 0x03
#define QVMX_AUDIOATTR_CHAN_SHIFT 6
#define QVMX_AUDIOATTR_CHAN_MASK 0x03

#define QVMX_FRAMEHEAD_SIZE 44

#pragma pack(push, 1)
typedef struct QVMX_FrameHead_t {
    uint8_t abyStartCode[3];   /* 00 00 01 */
    uint8_t byFrameType;       /* QVMX_FrameType_e */
    uint8_t byChannel;         /* channel number on the device */
    uint8_t abyReserved5[3];
    uint8_t byAudioCodec;      /* QVMX_AudioCodec_e of an audio frame */
    uint8_t byVideoAttr;       /* a change makes the video decoder reopen */
    uint8_t byFrameNo;         /* counts up by one per frame, modulo 256 */
    uint8_t byFrameRate;       /* frames per second */
    uint32_t dwReserved12;
    uint32_t dwPayloadLen;     /* payload bytes that follow the header */
    uint32_t dwCoverAlarm;     /* cover (occlusion) alarm state, non-zero = alarm */
    uint16_t wHeight;          /* read together with wWidth as one u32: width high, height low */
    uint16_t wWidth;
    uint32_t dwMotionMask;     /* bit i set = motion in area i */
    uint64_t qwTimeStamp;      /* capture time in microseconds */
    uint8_t byAudioAttr;       /* see the QVMX_AUDIOATTR_ masks */
    uint8_t abyReserved41[3];
} QVMX_FrameHead_t;
#pragma pack(pop)

QVMX_STATIC_ASSERT(sizeof(QVMX_FrameHead_t) == QVMX_FRAMEHEAD_SIZE, "frame header is 44 bytes");
QVMX_STATIC_ASSERT(__builtin_offsetof(QVMX_FrameHead_t, byFrameType) == 3, "byFrameType at 3");
QVMX_STATIC_ASSERT(__builtin_offsetof(QVMX_FrameHead_t, byAudioCodec) == 8, "byAudioCodec at 8");
QVMX_STATIC_ASSERT(__builtin_offsetof(QVMX_FrameHead_t, byVideoAttr) == 9, "byVideoAttr at 9");
QVMX_STATIC_ASSERT(__builtin_offsetof(QVMX_FrameHead_t, byFrameNo) == 10, "byFrameNo at 10");
QVMX_STATIC_ASSERT(__builtin_offsetof(QVMX_FrameHead_t, dwPayloadLen) == 16, "dwPayloadLen at 16");
QVMX_STATIC_ASSERT(__builtin_offsetof(QVMX_FrameHead_t, dwCoverAlarm) == 20, "dwCoverAlarm at 20");
QVMX_STATIC_ASSERT(__builtin_offsetof(QVMX_FrameHead_t, wHeight) == 24, "wHeight at 24");
QVMX_STATIC_ASSERT(__builtin_offsetof(QVMX_FrameHead_t, wWidth) == 26, "wWidth at 26");
QVMX_STATIC_ASSERT(__builtin_offsetof(QVMX_FrameHead_t, dwMotionMask) == 28, "dwMotionMask at 28");
QVMX_STATIC_ASSERT(__builtin_offsetof(QVMX_FrameHead_t, qwTimeStamp) == 32, "qwTimeStamp at 32");
QVMX_STATIC_ASSERT(__builtin_offsetof(QVMX_FrameHead_t, byAudioAttr) == 40, "byAudioAttr at 40");

/*
 * One frame on its way from the network library into the decoder: the 44
 * header bytes followed by the payload pointer. An in-memory record, so it
 * takes its natural 64-bit layout: 4 bytes of padding, pPayload at offset
 * 48, 56 bytes in all. The length handed along with it is always
 * 44 + stFrameHead.dwPayloadLen.
 *
 * pPayload: owned by whoever holds the record (the network library frees it
 * after decoding); the decoder only reads it during a decode call.
 *
 * This record, not the frame's bytes, is what a data callback of the
 * network library receives in NET_CBMODE_FRAME, with the length
 * 44 + payload: copy stFrameHead (44 bytes), then length - 44 bytes from
 * pPayload.
 */
typedef struct ORV_Decoder_Frame_t {
    QVMX_FrameHead_t stFrameHead;
    uint8_t* pPayload;
} ORV_Decoder_Frame_t;

QVMX_STATIC_ASSERT(__builtin_offsetof(ORV_Decoder_Frame_t, pPayload) == 48, "pPayload at 48");
QVMX_STATIC_ASSERT(sizeof(ORV_Decoder_Frame_t) == 56, "ORV_Decoder_Frame_t is 56 bytes on a 64-bit host");

#endif /* QVMX_FRAMEHEAD_H */
