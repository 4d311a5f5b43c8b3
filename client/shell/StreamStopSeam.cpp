/*
 * Both stops ignore their handle and always return false.
 */
#include "StreamStopSeam.h"

bool StreamRealPlayStop(uint32_t) { return false; }

bool StreamPlayBackStop(uint32_t) { return false; }
