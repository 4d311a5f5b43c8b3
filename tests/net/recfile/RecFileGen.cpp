/*
 * Writes a synthetic recording file: a run of 44-byte frame headers, each followed by its payload,
 * optionally with foreign bytes in front and a 16-byte marker behind. Generate picks the payloads:
 * either the cached encoded clip's video frames, repeated for the whole time span, or filler
 * blocks. It then builds each header through FrameHeader and can damage one header in the middle
 * of the file. Along the way it records each frame's offset, type, time and length in a Generated,
 * handed back only when the whole file has been written and flushed.
 */
#include "RecFileGen.h"

#include <cstdio>
#include <memory>

#include "CSimClipCache.h"
#include "SimFrameHead.h"

namespace recfilegen {

namespace {

constexpr char kEndMarker[] = "VORTANE-MIRELHOX";
constexpr size_t kEndMarkerLen = 16;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Bytes that never hold 00 00 01: no frame header can be found in them.
std::vector<uint8_t> Filler(size_t len, uint32_t seed) {
    std::vector<uint8_t> out(len);
    // Each byte falls in 0x20..0xDF, so it is never 0x00 or 0x01.
    for (size_t i = 0; i < len; ++i) out[i] = static_cast<uint8_t>(0x20 + (seed * 7 + i * 13) % 0xC0);
    return out;
}

}  // namespace

std::vector<uint8_t> FrameHeader(uint8_t type, uint8_t frameNo, uint32_t payloadLen, uint64_t timeStamp,
                                 const Options& options) {
    devsim::SimFrameHead head;
    head.byFrameType = type;
    head.byChannel = options.byChannel;
    head.byFrameNo = frameNo;
    head.byFrameRate = options.byFrameRate;
    head.dwPayloadLen = payloadLen;
    head.qwTimeStamp = timeStamp;
    // Audio headers carry the codec and attribute and no picture size. Video headers carry the
    // size, plus the audio attribute only when audio is on and bAudioAttrOnVideo is set.
    if (type == devsim::FRAME_AUDIO) {
        head.byAudioCodec = devsim::kAudioCodecG711A;
        head.byAudioAttr = devsim::kAudioAttrG711;
    } else {
        head.wWidth = options.wWidth;
        head.wHeight = options.wHeight;
        if (options.bAudio && options.bAudioAttrOnVideo) head.byAudioAttr = devsim::kAudioAttrG711;
    }
    const auto bytes = head.Encode();
    return {bytes.begin(), bytes.end()};
}

bool Generate(const std::string& path, const Options& o, Generated* out, bool keepPayloads) {
    // The frame rate is a divisor below, for the filler audio length and for the frame interval.
    if (o.byFrameRate == 0) return false;
    std::shared_ptr<const devsim::SimMediaClip> clip;
    if (!o.fillerBytes) {
        devsim::SimPicture picture;
        picture.wWidth = o.wWidth;
        picture.wHeight = o.wHeight;
        picture.dwRgb = o.dwRgb;
        picture.byFrameRate = o.byFrameRate;
        clip = devsim::CSimClipCache::Get(picture);
        if (!clip || clip->video.empty()) return false;
    }
    // A key frame starts each loop: in filler mode every 2*fps frames, so at 25 fps every 50
    // frames, or every 2 s.
    const size_t loop = clip ? clip->video.size() : static_cast<size_t>(2 * o.byFrameRate);
    // Filler audio is 8000/fps bytes per picture, for example 320 at 25 fps.
    const std::vector<uint8_t> audio = clip ? clip->audio : Filler(8000 / o.byFrameRate, 1);
    const std::vector<uint8_t> fillerP = o.fillerBytes ? Filler(*o.fillerBytes, 2) : std::vector<uint8_t>{};
    const std::vector<uint8_t> fillerI =
        o.fillerBytes ? Filler(o.keyFillerBytes.value_or(*o.fillerBytes * 4ull), 3) : std::vector<uint8_t>{};

    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    // Called before any write, as setvbuf requires. It gives a 1 MiB buffer.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
    Generated g;
    uint64_t at = 0;
    // at advances only after a successful write, so it is always the next frame's offset and, at
    // the end, the file size.
    auto write = [&](const void* data, size_t len) {
        if (len != 0 && std::fwrite(data, 1, len, file.get()) != len) return false;
        at += len;
        return true;
    };
    if (o.foreignPrefix > 0 && !write(Filler(o.foreignPrefix, 4).data(), o.foreignPrefix)) return false;

    // Truncated: 4.2 s at 25 fps gives 105 frames; frameUs is 40000.
    const size_t videoFrames = static_cast<size_t>(o.seconds * o.byFrameRate);
    const uint64_t frameUs = 1000000 / o.byFrameRate;
    const size_t middle = videoFrames / 2;
    // Starting true when no damage is asked for keeps the check below from ever firing.
    bool damageDone = !o.bDamagedMiddle && !o.badLength;
    // Video and audio share this counter, which wraps after 255.
    uint8_t frameNo = 1;
    for (size_t n = 0; n < videoFrames; ++n) {
        const uint64_t t = o.qwStartUs + n * frameUs;
        const bool key = n % loop == 0;
        const std::vector<uint8_t>& payload =
            clip ? clip->video[n % loop] : (key ? fillerI : fillerP);
        struct Piece {
            uint8_t type;
            const std::vector<uint8_t>* payload;
        };
        Piece pieces[2] = {{key ? devsim::FRAME_I : devsim::FRAME_P, &payload}, {devsim::FRAME_AUDIO, &audio}};
        for (int p = 0; p < (o.bAudio ? 2 : 1); ++p) {
            auto head = FrameHeader(pieces[p].type, frameNo++, static_cast<uint32_t>(pieces[p].payload->size()), t, o);
            FrameInfo info;
            info.qwOffset = at;
            info.byType = pieces[p].type;
            info.qwTimeStamp = t;
            info.dwPayloadLen = static_cast<uint32_t>(pieces[p].payload->size());
            // Only the first P frame at or after the middle is hit. In filler mode, 4 s at 25 fps
            // gives a middle of 50, which is a key frame, so frame 51 is damaged.
            if (!damageDone && n >= middle && pieces[p].type == devsim::FRAME_P) {
                if (o.bDamagedMiddle) {
                    head[2] = 0xFF;
                    head[3] = 0x00;
                }
                if (o.badLength) {
                    const uint32_t len = *o.badLength;
                    // Bytes 16..19 get the false length, low byte first. The real payload is still
                    // written, and info keeps its true length.
                    for (int i = 0; i < 4; ++i) head[16 + i] = static_cast<uint8_t>(len >> (8 * i));
                }
                info.bDamaged = true;
                damageDone = true;
            }
            if (!write(head.data(), head.size()) || !write(pieces[p].payload->data(), pieces[p].payload->size()))
                return false;
            if (key && p == 0 && g.qwFirstKeyUs == 0) g.qwFirstKeyUs = t;
            g.qwLastUs = t;
            if (keepPayloads) info.payload = *pieces[p].payload;
            if (out != nullptr) g.frames.push_back(std::move(info));
        }
    }
    if (o.bEndMarker && !write(kEndMarker, kEndMarkerLen)) return false;
    // Flushing surfaces the buffered write errors as false, because the close in FileCloser
    // discards its result.
    if (std::fflush(file.get()) != 0) return false;
    g.qwFileSize = at;
    // On failure out stays untouched and the partial file remains.
    if (out != nullptr) *out = std::move(g);
    return true;
}

}  // namespace recfilegen
