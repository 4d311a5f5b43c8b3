/*
 * Encodes the short looping media clip that simulated streams play, using libavcodec: H.264 video
 * through libx264 and A-law audio. Encode checks the picture, runs EncodeVideo and then
 * EncodeAudio into one SimMediaClip, and returns it shared and read-only, or nullptr when either
 * step fails. EncodeVideo draws each frame with CSimTestPicture and expects exactly one packet per
 * frame. EncodeAudio encodes a single frame's worth of tone as one buffer. Both encoders go
 * through Drain, the send-then-receive loop.
 */
#include "CSimMediaEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cmath>

#include "CSimTestPicture.h"
#include "DebugSink.h"

namespace devsim {

namespace {

// The clip covers two seconds of frames: 50 frames at 25 fps.
constexpr int kLoopSeconds = 2;
constexpr int kAudioRate = 8000;
constexpr double kToneHz = 1000.0;

// These deleters wrap libavcodec's free functions, which take the address of the pointer.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Sends one frame (null: flush) and appends the packets that come out.
bool Drain(AVCodecContext* ctx, AVFrame* frame, AVPacket* packet, std::vector<std::vector<uint8_t>>& out) {
    // EAGAIN means the encoder wants more input, and EOF comes after a flush; both count as
    // success. Each packet is unreferenced after copying, so the same packet can be reused.
    if (avcodec_send_frame(ctx, frame) < 0) return false;
    for (;;) {
        int rc = avcodec_receive_packet(ctx, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        out.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
}

}  // namespace

std::shared_ptr<const SimMediaClip> CSimMediaEncoder::Encode(const SimPicture& picture) {
    // YUV420P halves both dimensions in the chroma planes, so odd sizes are refused. A zero frame
    // rate would divide by zero in the time base and in EncodeAudio.
    if (picture.wWidth == 0 || picture.wHeight == 0 || picture.wWidth % 2 != 0 || picture.wHeight % 2 != 0 ||
        picture.byFrameRate == 0)
        return nullptr;
    auto clip = std::make_shared<SimMediaClip>();
    clip->wWidth = picture.wWidth;
    clip->wHeight = picture.wHeight;
    clip->byFrameRate = picture.byFrameRate;
    if (!EncodeVideo(picture, *clip) || !EncodeAudio(*clip)) {
        OrvDebugOutput("[ERROR][devsim]the stream media could not be encoded\n");
        return nullptr;
    }
    return clip;
}

bool CSimMediaEncoder::EncodeVideo(const SimPicture& picture, SimMediaClip& clip) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) return false;
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!ctx || !frame || !packet) return false;
    int frames = kLoopSeconds * picture.byFrameRate;
    ctx->width = picture.wWidth;
    ctx->height = picture.wHeight;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, picture.byFrameRate};
    ctx->framerate = AVRational{picture.byFrameRate, 1};
    // With the GOP as long as the clip and scene cuts disabled, only frame 0 is a key frame, so
    // the loop restarts on a key frame.
    ctx->gop_size = frames;
    // Without B-frames, packets come out in display order, which the one-packet-per-frame check
    // relies on.
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    // Signals limited-range BT.601 (SMPTE 170M) colour.
    ctx->color_range = AVCOL_RANGE_MPEG;
    ctx->colorspace = AVCOL_SPC_SMPTE170M;
    ctx->color_primaries = AVCOL_PRI_SMPTE170M;
    ctx->color_trc = AVCOL_TRC_SMPTE170M;
    // No look-ahead, no scene cuts, no log lines; a quality at which flat
    // areas come back with their exact values.
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "crf", "18", 0);
    av_opt_set(ctx->priv_data, "x264-params", "scenecut=0:log=-1", 0);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return false;

    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = picture.wWidth;
    frame->height = picture.wHeight;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
    const CSimTestPicture drawing(picture, frames);
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold the last picture: draw into a buffer of our own.
        if (av_frame_make_writable(frame.get()) < 0) return false;
        CSimTestPicture::Planes planes;
        for (int p = 0; p < 3; ++p) {
            planes.data[p] = frame->data[p];
            planes.linesize[p] = frame->linesize[p];
        }
        drawing.Draw(i, planes);
        // In the 1 / fps time base, the frame index is the timestamp.
        frame->pts = i;
        if (!Drain(ctx.get(), frame.get(), packet.get(), clip.video)) return false;
    }
    // The flush pulls out any packets the encoder still holds.
    if (!Drain(ctx.get(), nullptr, packet.get(), clip.video)) return false;
    // Succeeds only with exactly one packet per frame.
    return clip.video.size() == static_cast<size_t>(frames);
}

bool CSimMediaEncoder::EncodeAudio(SimMediaClip& clip) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_ALAW);
    if (codec == nullptr) return false;
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!ctx || !frame || !packet) return false;
    ctx->sample_rate = kAudioRate;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return false;

    // Whole periods of the tone, so that frame after frame it plays on
    // without a click.
    int period = static_cast<int>(kAudioRate / kToneHz);
    // The tone period is 8 samples. Samples per frame are 8000 / fps rounded down to whole
    // periods: 320 at 25 fps, and 264 at 30 fps (from 266).
    int samples = kAudioRate / clip.byFrameRate / period * period;
    // Falls back to one period when 8000 / fps is shorter than a period.
    if (samples == 0) samples = period;
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = samples;
    frame->sample_rate = kAudioRate;
    if (av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    auto* pcm = reinterpret_cast<int16_t*>(frame->data[0]);
    for (int i = 0; i < samples; ++i)
        pcm[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * kToneHz * i / kAudioRate)));
    frame->pts = 0;
    std::vector<std::vector<uint8_t>> out;
    // Sends one frame and then flushes, gathering every packet into out.
    if (!Drain(ctx.get(), frame.get(), packet.get(), out) || !Drain(ctx.get(), nullptr, packet.get(), out)) return false;
    for (const auto& piece : out) clip.audio.insert(clip.audio.end(), piece.begin(), piece.end());
    // A-law gives one byte per sample, so the byte count must match the sample count.
    return clip.audio.size() == static_cast<size_t>(samples);
}

}  // namespace devsim
