/* SPDX-License-Identifier: Apache-2.0 */
/* orv_save_live: logs in to a recorder, lists its channels and saves the
 * live stream of one channel to an MPEG-TS file, through the network
 * library alone.
 *
 *   orv_save_live HOST PORT USER PASSWORD CHANNEL FILE [SECONDS]
 *
 * CHANNEL counts from 0, as the library does; SECONDS defaults to 10, and
 * Ctrl-C ends the recording early with a complete file. The library reads
 * the device protocol's key from the file named by ORV_DEVICE_KEY_FILE,
 * else ~/.config/ORVClient/device.key (16 digits, mode 600). Every failure
 * is printed with the library's error code and text; ORV_DEBUG=1 adds the
 * library's own log lines on stderr.
 *
 * Build against an installed tree, as the suite's README says:
 *   prefix=~/orv                                      # the prefix of cmake --install
 *   export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"    # not needed for /usr/local
 *   pkg-config --cflags --libs orv-net-sdk |
 *     xargs cc -o orv_save_live "$prefix/share/doc/ORVClient/examples/orv_save_live.c" -Wl,-rpath,"$prefix/lib"
 * xargs reads the flags as a build tool would, so that a prefix with spaces
 * (which pkg-config writes as "\ ") stays one argument, where a shell's
 * $(pkg-config ...) would split it. -Wl,-rpath names the prefix itself for
 * the same reason; LD_LIBRARY_PATH can stand in for it. */
#define _POSIX_C_SOURCE 200809L /* sigaction, clock_nanosleep */

#include <errno.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <ORV_Net_SDK.h>

static volatile sig_atomic_t g_interrupted = 0;
static atomic_ulong g_videoFrames;
static atomic_ulong g_annexBFrames;
static atomic_ullong g_videoBytes;

static void OnInterrupt(int signo) {
    (void)signo;
    g_interrupted = 1;
}

/* Prints what failed with the calling thread's last error and its text.
 * The texts are GBK bytes; language 1 asks for the English ones. */
static void PrintLastError(const char* what) {
    const uint32_t code = ORV_Net_LastErrorGet();
    const char* text = ORV_Net_ErrorMsgGet(&code, 1);
    fprintf(stderr, "orv_save_live: %s failed: error %u: %s\n", what, (unsigned)code, text != NULL ? text : "?");
}

/* Called on the library's stream thread for every frame that passed its
 * checks: it must return quickly, and data is valid during the call only.
 * Started in NET_CBMODE_PAYLOAD, data points to the frame's payload of
 * length bytes: for video an H.264 access unit in Annex B form. (In
 * NET_CBMODE_FRAME data would point to an ORV_Decoder_Frame_t, the header
 * and a pointer to the payload, while length counts 44 + the payload: see
 * ORV_Net_DataCBMode_e for how to copy such a frame.) */
static uint32_t OnFrame(uint32_t handle, uint32_t kind, void* data, uint32_t length, void* user) {
    (void)handle;
    (void)user;
    if (kind == NET_FRAME_AUDIO) return 0;
    const unsigned char* payload = (const unsigned char*)data;
    atomic_fetch_add(&g_videoFrames, 1);
    atomic_fetch_add(&g_videoBytes, length);
    /* A start code, 00 00 01 or 00 00 00 01, then a NAL unit header whose
     * top bit is 0. */
    const uint32_t start = length >= 4 && payload[2] == 0 ? 4 : 3;
    if (length > start && payload[0] == 0 && payload[1] == 0 && payload[start - 1] == 1 &&
        (payload[start] & 0x80) == 0)
        atomic_fetch_add(&g_annexBFrames, 1);
    return 0;
}

static int ParseNumber(const char* text, long min, long max, long* out) {
    char* end = NULL;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < min || value > max) return 0;
    *out = value;
    return 1;
}

static void Usage(void) {
    fputs("usage: orv_save_live HOST PORT USER PASSWORD CHANNEL FILE [SECONDS]\n"
          "  logs in, lists the channels and saves SECONDS (default 10) of the\n"
          "  live main stream of CHANNEL (from 0) to FILE as MPEG-TS\n",
          stderr);
}

/* Lists the device's channels with their names (GBK bytes, as the device
 * keeps them); returns how many video inputs it has, 0 on failure. */
static int ListChannels(ORV_Net_LoginHandle_t login) {
    ORV_Net_DevCapacity_t capacity;
    if (!ORV_Net_DevCapacityGet(login, &capacity)) {
        PrintLastError("reading the device's capacity");
        return 0;
    }
    char names[16][32];
    if (!ORV_NET_ChannelNameAllGet(login, names)) {
        PrintLastError("reading the channel names");
        return 0;
    }
    const int channels = capacity.byVideoIn < 16 ? capacity.byVideoIn : 16;
    printf("device %s: %d channel(s)\n", capacity.szSerial, channels);
    for (int i = 0; i < channels; ++i) {
        names[i][31] = '\0';
        printf("  channel %d: %s\n", i, names[i]);
    }
    return channels;
}

/* Waits the given seconds, or until Ctrl-C. */
static void WaitSeconds(long seconds) {
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += seconds;
    while (!g_interrupted &&
           clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, NULL) == EINTR) {
    }
}

/* Saves `seconds` of the channel's live stream to path. */
static int SaveLive(ORV_Net_LoginHandle_t login, uint8_t channel, const char* path, long seconds) {
    ORV_Net_RealPlayInfo_t info;
    memset(&info, 0, sizeof(info));
    info.head[0] = 1; /* the main stream */
    info.head[1] = 1;
    info.eTransMode = NET_TRANS_TCP;
    info.block = 1;   /* wait for the device's answer, so that a refusal shows here */
    /* No window: nothing is decoded or shown, the frames are only handed on. */
    const ORV_Net_RealPlayHandle_t live = ORV_Net_RealPlayStart(login, channel, NULL, &info, OnFrame, NULL,
                                                                NET_CBMODE_PAYLOAD);
    if (live == 0) {
        PrintLastError("starting the live view");
        return 0;
    }
    int ok = 1;
    if (!ORV_Net_RealPlayDataSaveStart(live, path, NET_SAVE_TS)) {
        PrintLastError("starting the recording");
        ok = 0;
    } else {
        printf("recording channel %u to %s for %ld s\n", (unsigned)channel, path, seconds);
        fflush(stdout);
        WaitSeconds(seconds);
        /* A write error (a full disk) ended the recording early: the stop says so. */
        if (!ORV_Net_RealPlayDataSaveStop(live)) {
            PrintLastError("writing the recording");
            ok = 0;
        }
    }
    ORV_Net_RealPlayStop(live);  /* false only when the device did not acknowledge it */
    printf("%lu video frame(s) received, %llu bytes, %lu of them H.264 NAL units\n",
           (unsigned long)atomic_load(&g_videoFrames), (unsigned long long)atomic_load(&g_videoBytes),
           (unsigned long)atomic_load(&g_annexBFrames));
    return ok;
}

int main(int argc, char** argv) {
    long port = 0, channel = 0, seconds = 10;
    if (argc < 7 || argc > 8 || !ParseNumber(argv[2], 1, 65535, &port) || !ParseNumber(argv[5], 0, 15, &channel) ||
        (argc == 8 && !ParseNumber(argv[7], 1, 86400, &seconds))) {
        Usage();
        return 2;
    }
    const char* host = argv[1];
    const char* user = argv[3];
    const char* password = argv[4];
    const char* path = argv[6];

    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = OnInterrupt;
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGTERM, &sa, NULL);

    /* Empty library paths: no decoder or player, as nothing is shown. */
    if (!ORV_Net_Init(NULL, NULL)) {
        PrintLastError("initialising the library");
        return 1;
    }
    int ok = 0;
    const ORV_Net_LoginHandle_t login = ORV_Net_Login(host, (uint16_t)port, user, password);
    if (login == 0) {
        PrintLastError("logging in");
    } else {
        const int channels = ListChannels(login);
        if (channels > 0 && channel >= channels) {
            fprintf(stderr, "orv_save_live: the device has no channel %ld\n", channel);
        } else if (channels > 0) {
            ok = SaveLive(login, (uint8_t)channel, path, seconds);
        }
        ORV_Net_Logout(login);
    }
    ORV_Net_Cleanup();
    return ok ? 0 : 1;
}
