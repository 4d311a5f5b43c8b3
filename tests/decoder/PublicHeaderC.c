/* The public header must stay usable from C with the same record layout. */
#include <stddef.h>

#include "ORV_Decoder_SDK.h"

size_t OrvDecoderCSizeOf(int which) {
    switch (which) {
    case 0: return sizeof(QVMX_FrameHead_t);
    case 1: return sizeof(ORV_Decoder_Frame_t);
    case 2: return sizeof(ORV_Decoder_YUVFrame_t);
    case 3: return sizeof(ORV_Decoder_PCMFrame_t);
    case 4: return offsetof(ORV_Decoder_YUVFrame_t, dwCoverAlarm);
    default: return 0;
    }
}
