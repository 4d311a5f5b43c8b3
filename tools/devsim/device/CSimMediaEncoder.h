#pragma once
// Makes the media of a simulated stream with the FFmpeg libraries: a loop of
// H.264 video (libx264, one key frame at the start of a 2-second loop, no B
// frames, in-band sequence headers) of the moving test picture
// (CSimTestPicture), and G.711 A-law audio of a 1 kHz tone. Stateless; runs
// on the calling thread only (the encoder gets one thread), so it leaves no
// thread behind.
#include <memory>

#include "SimStreamTypes.h"

namespace devsim {

class CSimMediaEncoder {
public:
    // Null when the picture is unusable (odd or zero size, rate 0) or the
    // libraries cannot encode.
    static std::shared_ptr<const SimMediaClip> Encode(const SimPicture& picture);

private:
    static bool EncodeVideo(const SimPicture& picture, SimMediaClip& clip);
    static bool EncodeAudio(SimMediaClip& clip);
};

}  // namespace devsim
