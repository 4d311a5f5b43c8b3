// Preloaded into ORVClient by bench_client: counts, at the decoder and
// player exports that the network library calls, the pictures and sound
// blocks decoded, the pictures the displays refused and the pictures they
// handed back once shown, into the file that ORV_BENCH_PROBE names (a
// ProbeCounters). Each wrapper calls the export it stands for; nothing of
// the client's behaviour changes.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "ORV_Decoder_SDK.h"
#include "ORV_Player_SDK.h"
#include "ProbeCounters.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

ProbeCounters* g_counters = nullptr;
std::atomic<ORV_Player_ReleaseYUVCB> g_release{nullptr};

template <class Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void MapCounters() {
    const char* path = std::getenv("ORV_BENCH_PROBE");
    if (path == nullptr) return;
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    void* map = mmap(nullptr, sizeof(ProbeCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map != MAP_FAILED) g_counters = static_cast<ProbeCounters*>(map);
}

void Count(std::atomic<uint64_t> ProbeCounters::*counter) {
    if (g_counters != nullptr) (g_counters->*counter).fetch_add(1, std::memory_order_relaxed);
}

void CountedRelease(ORV_Decoder_YUVFrame_t* picture, void* user) {
    if (picture != nullptr && picture->pY != nullptr) {
        Count(&ProbeCounters::shown);
        if (picture->iWidth == kMainStreamWidth) Count(&ProbeCounters::shownMain);
    }
    if (const auto release = g_release.load()) release(picture, user);
}

}  // namespace

PROBE_EXPORT bool ORV_Decoder_VideoDecode(ORV_Decoder_VideoHandle_t hVideo, const ORV_Decoder_Frame_t* pFrame,
                                          int32_t iFrameLen, ORV_Decoder_YUVFrame_t* pOut, bool bPackPlanes) {
    static const auto next = Next<decltype(&ORV_Decoder_VideoDecode)>("ORV_Decoder_VideoDecode");
    const bool decoded = next(hVideo, pFrame, iFrameLen, pOut, bPackPlanes);
    if (decoded) Count(&ProbeCounters::decoded);
    return decoded;
}

PROBE_EXPORT bool ORV_Decoder_AudioDecode(ORV_Decoder_AudioHandle_t hAudio, const ORV_Decoder_Frame_t* pFrame,
                                          int32_t iFrameLen, ORV_Decoder_PCMFrame_t* pOut) {
    static const auto next = Next<decltype(&ORV_Decoder_AudioDecode)>("ORV_Decoder_AudioDecode");
    const bool decoded = next(hAudio, pFrame, iFrameLen, pOut);
    if (decoded) Count(&ProbeCounters::sound);
    return decoded;
}

PROBE_EXPORT bool ORV_Player_VideoDisplay(ORV_Player_VideoHandle_t hVideo, ORV_Decoder_YUVFrame_t* pYUV) {
    static const auto next = Next<decltype(&ORV_Player_VideoDisplay)>("ORV_Player_VideoDisplay");
    const bool taken = next(hVideo, pYUV);
    if (!taken) Count(&ProbeCounters::refused);
    return taken;
}

// The network library registers one release callback for every display
// before it makes one; the probe's stands in front of it.
PROBE_EXPORT bool ORV_Player_RigisterReleaseYUVFun(ORV_Player_ReleaseYUVCB pfn, void* pUser) {
    static const auto next = Next<decltype(&ORV_Player_RigisterReleaseYUVFun)>("ORV_Player_RigisterReleaseYUVFun");
    g_release = pfn;
    return next(pfn != nullptr ? &CountedRelease : nullptr, pUser);
}
