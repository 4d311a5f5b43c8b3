/*
 * The stop of local playback always reports failure and changes nothing.
 */
#include "RecPlayExports.h"

bool LocalRecPlayStop(uint32_t) { return false; }
