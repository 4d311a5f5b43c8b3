#pragma once
// The local record-file playback exports the viewing windows call. The
// network library does not export local playback yet: until it does, the
// stop reports failure and changes nothing. Every caller goes through here,
// so that taking the export in is a change of this pair of files.
#include <cstdint>

bool LocalRecPlayStop(uint32_t hRecPlay);
