#include "CSdlAudio.h"

#include "CDebugLog.h"

std::mutex& CSdlAudio::Lock() {
    static std::mutex lock;
    return lock;
}

bool CSdlAudio::Acquire() {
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

SDL_AudioDeviceID CSdlAudio::Open(bool capture, const SDL_AudioSpec& want, SDL_AudioSpec* have) {
    std::lock_guard<std::mutex> guard(Lock());
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, have, 0);
    if (device == 0) g_DebugLog.Trace("[WARN]SDL_OpenAudioDevice: %s\n", SDL_GetError());
    return device;
}

void CSdlAudio::Close(SDL_AudioDeviceID device) {
    if (device == 0) return;
    std::lock_guard<std::mutex> guard(Lock());
    SDL_CloseAudioDevice(device);
}
