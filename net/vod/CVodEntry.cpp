/*
 * Destroying an entry ends its RTSP session before closing its socket.
 */
#include "vod/CVodEntry.h"

#include <unistd.h>

CVodEntry::~CVodEntry() {
    rtsp.reset();
    if (sock >= 0) close(sock);
}
