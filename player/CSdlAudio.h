#pragma once
// The process's use of SDL's audio subsystem. SDL keeps its table of open
// devices without a lock, so every init, quit, open and close of any output
// or capture device of this library goes through the one lock here. The
// first Acquire also sends the ALSA library's error printing to the debug
// log.
#include <SDL.h>
#include <mutex>

class CSdlAudio {
public:
    // Counts one user of the audio subsystem; false when no audio driver
    // works on this machine.
    static bool Acquire();
    static void Release();

    // Logs a failure with SDL's reason unless logFailure is false.
    static SDL_AudioDeviceID Open(bool capture, const SDL_AudioSpec& want, SDL_AudioSpec* have,
                                  bool logFailure = true);
    static void Close(SDL_AudioDeviceID device);

private:
    static std::mutex& Lock();
};
