#include "CSdlAudio.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "CDebugLog.h"

namespace {

// ALSA prints its own errors to stderr: a machine without a sound card gets
// some fifty lines of them when SDL looks for devices and eight more per
// open. SDL's own failure line names the cause, so only ALSA's first line
// goes to the debug log, and the rest nowhere.
__attribute__((format(printf, 5, 6))) void AlsaError(const char* file, int line, const char* function, int err,
                                                     const char* fmt, ...) {
    static std::atomic<bool> logged{false};
    if (logged.exchange(true)) return;
    char text[CDebugLog::kLineSize] = "";
    if (fmt != nullptr) {
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(text, sizeof(text), fmt, args);
        va_end(args);
    }
    g_DebugLog.Trace("[WARN]ALSA lib %s:%d:(%s) %s%s%s (later ALSA messages are not logged)\n",
                     file != nullptr ? file : "", line, function != nullptr ? function : "", text,
                     err != 0 ? ": " : "", err != 0 ? snd_strerror(err) : "");
}

}  // namespace

std::mutex& CSdlAudio::Lock() {
    static std::mutex lock;
    return lock;
}

bool CSdlAudio::Acquire() {
    // SDL reaches the card through the same ALSA library, so the handler set
    // here also covers SDL's opens; it stays for the life of the process.
    static std::once_flag routed;
    std::call_once(routed, [] { snd_lib_error_set_handler(&AlsaError); });
    std::lock_guard<std::mutex> guard(Lock());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        g_DebugLog.Trace("[WARN]SDL audio: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void CSdlAudio::Release() {
    std::lock_guard<std::mutex> guard(Lock());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SDL_AudioDeviceID CSdlAudio::Open(bool capture, const SDL_AudioSpec& want, SDL_AudioSpec* have, bool logFailure) {
    std::lock_guard<std::mutex> guard(Lock());
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, have, 0);
    if (device == 0 && logFailure) g_DebugLog.Trace("[WARN]SDL_OpenAudioDevice: %s\n", SDL_GetError());
    return device;
}

void CSdlAudio::Close(SDL_AudioDeviceID device) {
    if (device == 0) return;
    std::lock_guard<std::mutex> guard(Lock());
    SDL_CloseAudioDevice(device);
}
