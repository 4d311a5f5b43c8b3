#include "CVideoDecoder.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include "CDebugLog.h"
#include "CPictureRefs.h"

void CVideoDecoder::CtxFree::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void CVideoDecoder::FrameFree::operator()(AVFrame* p) const { av_frame_free(&p); }
void CVideoDecoder::PacketFree::operator()(AVPacket* p) const { av_packet_free(&p); }

CVideoDecoder::CVideoDecoder() = default;

CVideoDecoder::~CVideoDecoder() { CloseCodec(); }

bool CVideoDecoder::OpenCodec() {
    CloseCodec();
    m_iLastWidth = 0;
    m_iLastHeight = 0;
    m_pCodec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (m_pCodec == nullptr) return false;
    std::unique_ptr<AVCodecContext, CtxFree> ctx(avcodec_alloc_context3(m_pCodec));
    if (!ctx) return false;
    // One thread per decoder: frame threading would hold back one picture
    // per extra thread, and the pipeline runs many decoders side by side.
    ctx->thread_count = 1;
    ctx->thread_type = 0;
    if (avcodec_open2(ctx.get(), m_pCodec, nullptr) < 0) return false;
    std::unique_ptr<AVFrame, FrameFree> picture(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!picture || !packet) return false;
    m_pCodecCtx = std::move(ctx);
    m_pPicture = std::move(picture);
    m_pPacket = std::move(packet);
    m_bOpened = true;
    return true;
}

bool CVideoDecoder::CloseCodec() {
    m_pPacket.reset();
    m_pPicture.reset();
    m_pCodecCtx.reset();
    m_bOpened = false;
    return true;
}

bool CVideoDecoder::IsSizeChanged(int width, int height) {
    if (width == m_iLastWidth && height == m_iLastHeight) return false;
    m_iLastWidth = width;
    m_iLastHeight = height;
    return true;
}

bool CVideoDecoder::PlanesLookSane(int lineY, int lineU, int lineV) {
    return lineY > 0 && lineU > 0 && lineV > 0 && lineU == lineV &&
           static_cast<int64_t>(lineU) + lineV == lineY;
}

void CVideoDecoder::FreeYUVFrame(ORV_Decoder_YUVFrame_t* frame) {
    if (frame->pY == nullptr || !CPictureRefs::Instance().Release(frame->pY)) {
        std::free(frame->pY);
        std::free(frame->pU);
        std::free(frame->pV);
    }
    std::memset(frame, 0, sizeof(*frame));
}

bool CVideoDecoder::VideoDecode(const ORV_Decoder_Frame_t* frame, int32_t frameLen,
                                ORV_Decoder_YUVFrame_t* out, bool packPlanes) {
    if (frame == nullptr || frameLen == 0 || out == nullptr) return false;
    // A refused call must never hand back pointers the caller might free.
    std::memset(out, 0, sizeof(*out));
    if (!m_pCodecCtx || !m_pPicture) return false;

    const QVMX_FrameHead_t& head = frame->stFrameHead;
    if (head.byVideoAttr != m_byLastVideoAttr) {
        g_DebugLog.Trace("[WARN]视频属性发生更改, 重建视频解码器\n");
        CloseCodec();
        OpenCodec();
        m_byLastVideoAttr = head.byVideoAttr;
        if (!m_pCodecCtx) return false;
    }
    if (frame->pPayload == nullptr || head.dwPayloadLen == 0) return false;
    if (m_dwThrowB.load() != 0 && head.byFrameType == QVMX_FRAME_B) return false;

    out->dwMotionMask = head.dwMotionMask;
    out->dwCoverAlarm = head.dwCoverAlarm;
    if (!DecodePayload(frame->pPayload, head.dwPayloadLen, head.qwTimeStamp)) {
        g_DebugLog.Trace("[TIP]Decode false,got_frame=%d,pts=%" PRIu64 ",frameLen=%d\n", 0,
                         head.qwTimeStamp, static_cast<int>(head.dwPayloadLen));
        return false;
    }
    const bool copied = CopyPicture(out, packPlanes);
    av_frame_unref(m_pPicture.get());
    return copied;
}

// Sends one payload and takes at most one picture. The time stamp rides in
// the packet's pts, which libavcodec hands to the picture that this packet
// starts, also when pictures come out later or reordered.
bool CVideoDecoder::DecodePayload(const uint8_t* payload, uint32_t len, uint64_t timeStamp) {
    AVPacket* packet = m_pPacket.get();
    av_packet_unref(packet);
    if (len > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    // The frame assembler pads video payloads with fewer zero bytes than the
    // bitstream reader may touch, so the payload goes into a padded packet.
    if (av_new_packet(packet, static_cast<int>(len)) < 0) return false;
    std::memcpy(packet->data, payload, len);
    packet->pts = static_cast<int64_t>(timeStamp);

    AVCodecContext* ctx = m_pCodecCtx.get();
    AVFrame* picture = m_pPicture.get();
    bool got = false;
    int ret = avcodec_send_packet(ctx, packet);
    if (ret == AVERROR(EAGAIN)) {
        // A picture is waiting: take it, which makes room for this packet.
        got = avcodec_receive_frame(ctx, picture) == 0;
        avcodec_send_packet(ctx, packet);
    }
    if (!got) got = avcodec_receive_frame(ctx, picture) == 0;
    av_packet_unref(packet);
    return got;
}

namespace {

// One malloc'd block of rows*width bytes, copied row by row with the given
// source step. Null when the block cannot be allocated.
uint8_t* CopyRows(const uint8_t* src, int srcStep, int width, int rows) {
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(rows);
    auto* block = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    if (block == nullptr) return nullptr;
    if (srcStep == width) {
        std::memcpy(block, src, size);
        return block;
    }
    for (int r = 0; r < rows; ++r)
        std::memcpy(block + static_cast<size_t>(r) * width, src + static_cast<ptrdiff_t>(r) * srcStep, width);
    return block;
}

bool IsEightBit420(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

}  // namespace

// With the decoder's own line sizes the record can take the codec's picture
// buffers themselves instead of a copy: a reference of the picture keeps
// them alive (and out of the codec's reuse) until the record is released.
bool CVideoDecoder::LendPlanes(ORV_Decoder_YUVFrame_t* rec) {
    std::unique_ptr<AVFrame, FrameFree> ref(av_frame_alloc());
    if (!ref || av_frame_ref(ref.get(), m_pPicture.get()) < 0) return false;
    uint8_t* const luma = ref->data[0];
    if (!CPictureRefs::Instance().Keep(luma, ref.get())) return false;
    rec->pY = luma;
    rec->pU = ref->data[1];
    rec->pV = ref->data[2];
    ref.release();  // now kept under the luma plane
    return true;
}

bool CVideoDecoder::CopyPicture(ORV_Decoder_YUVFrame_t* out, bool packPlanes) {
    const AVFrame* picture = m_pPicture.get();
    if (!IsEightBit420(picture->format)) {
        const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture->format));
        g_DebugLog.Trace("[WARN]HandleYUV(pixel format %s is not 8-bit 4:2:0) return false\n",
                         name != nullptr ? name : "unknown");
        return false;
    }
    const int* line = picture->linesize;
    if (!PlanesLookSane(line[0], line[1], line[2])) {
        g_DebugLog.Trace("[WARN]HandleYUV(Frame中的linesize不正常(%d,%d,%d) return false)\n", line[0], line[2],
                         line[1]);
        return false;
    }
    // The picture's own size, not the context's: after a size change the
    // context may already describe a picture that has not come out yet.
    const int width = picture->width;
    const int height = picture->height;
    if (width <= 0 || height <= 0) return false;
    const int h2 = height / 2;
    const int w2 = width / 2;

    ORV_Decoder_YUVFrame_t rec{};
    rec.iWidth = width;
    rec.iHeight = height;
    rec.iFormat = 0;
    if (packPlanes) {
        rec.iStrideY = width;
        rec.iStrideU = w2;
        rec.iStrideV = w2;
    } else {
        rec.iStrideY = line[0];
        rec.iStrideU = line[1];
        rec.iStrideV = line[2];
    }
    if (packPlanes || !LendPlanes(&rec)) {
        rec.pY = CopyRows(picture->data[0], line[0], rec.iStrideY, height);
        rec.pV = CopyRows(picture->data[2], line[2], rec.iStrideV, h2);
        rec.pU = CopyRows(picture->data[1], line[1], rec.iStrideU, h2);
    }
    if (rec.pY == nullptr || rec.pU == nullptr || rec.pV == nullptr) {
        FreeYUVFrame(&rec);
        return false;
    }
    rec.bSizeChanged = IsSizeChanged(width, height) ? 1 : 0;
    rec.i64TimeStamp = picture->pts == AV_NOPTS_VALUE ? 0 : static_cast<uint64_t>(picture->pts);
    rec.dwMotionMask = out->dwMotionMask;
    rec.dwCoverAlarm = out->dwCoverAlarm;
    *out = rec;
    return true;
}
