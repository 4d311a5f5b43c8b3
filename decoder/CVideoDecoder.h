#pragma once
// One H.264 decoding context behind a video decoder handle. Each call decodes
// one device frame into a record whose planes the caller then owns until it
// releases the record: with the decoder's line sizes they are the codec's
// own picture buffers, held by a reference (no copy; they are to be read,
// not written: the codec still predicts later pictures from them), packed
// they are a copy.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ORV_Decoder_SDK.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CVideoDecoder {
public:
    CVideoDecoder();
    virtual ~CVideoDecoder();
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;

    // Closes any open context and opens a fresh one; false when libavcodec
    // has no H.264 decoder or refuses to open it (nothing stays allocated).
    bool OpenCodec();
    bool CloseCodec();
    // Decodes one frame (frameLen = 44 + payload length). On true *out owns
    // its three planes, freed by FreeYUVFrame; on false it holds none.
    bool VideoDecode(const ORV_Decoder_Frame_t* frame, int32_t frameLen, ORV_Decoder_YUVFrame_t* out,
                     bool packPlanes);
    // Stores the new size and reports whether it differs from the last one.
    bool IsSizeChanged(int width, int height);

    void SetThrowB(uint32_t throwB) { m_dwThrowB.store(throwB); }
    uint32_t GetThrowB() const { return m_dwThrowB.load(); }

    // Calls on one decoder must not overlap; the exports hold this across
    // every decode and reset so that a caller's mistake cannot corrupt the
    // codec state.
    std::mutex& CallLock() { return m_callLock; }

    // The line-size test a picture must pass before it is copied: chroma
    // rows of equal size that add up to a luma row.
    static bool PlanesLookSane(int lineY, int lineU, int lineV);
    // Frees the planes of a record (its picture reference, or its copied
    // blocks) and zeroes it; a zeroed record is harmless.
    static void FreeYUVFrame(ORV_Decoder_YUVFrame_t* frame);

private:
    struct CtxFree { void operator()(AVCodecContext* p) const; };
    struct FrameFree { void operator()(AVFrame* p) const; };
    struct PacketFree { void operator()(AVPacket* p) const; };

    bool DecodePayload(const uint8_t* payload, uint32_t len, uint64_t timeStamp);
    bool CopyPicture(ORV_Decoder_YUVFrame_t* out, bool packPlanes);
    bool LendPlanes(ORV_Decoder_YUVFrame_t* rec);

    // Owned by the one thread that calls in at a time (serialised by m_callLock).
    bool m_bOpened = false;
    int m_iLastWidth = 0;
    int m_iLastHeight = 0;
    const AVCodec* m_pCodec = nullptr;
    std::unique_ptr<AVCodecContext, CtxFree> m_pCodecCtx;
    std::unique_ptr<AVFrame, FrameFree> m_pPicture;
    std::unique_ptr<AVPacket, PacketFree> m_pPacket;
    uint8_t m_byLastVideoAttr = 0;

    // Set from any thread by the drop-B export.
    std::atomic<uint32_t> m_dwThrowB{0};
    std::mutex m_callLock;
};
