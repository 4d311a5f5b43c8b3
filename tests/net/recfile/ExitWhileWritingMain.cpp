// orv_exit_while_writing PORT FILE: a program that links the network
// library and ends while a recording's writer still drains, as a client
// does that is closed while it records to a slow disk. It logs in to the
// device at 127.0.0.1:PORT (admin, admin123; the key from
// ORV_DEVICE_KEY_FILE), plays back channel 0 (yesterday's recording from
// 08:00) at 64 times its speed and
// records it into FILE, frames as received. It says "recording" once 3 MB
// of the stream have come, waits for a line on its standard input, stops
// the recording, the playback and the login, says "cleanup", calls
// ORV_Net_Cleanup, says "ended" and returns from main. Any failure: a line
// that starts with "failed", exit status 1.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "ORV_Net_SDK.h"

namespace {

std::atomic<uint64_t> g_bytes{0};

uint32_t Count(uint32_t, uint32_t, void*, uint32_t length, void*) {
    g_bytes += length;
    return 1;
}

// Yesterday at hour:00 on the device's clock (this machine's local time):
// the stand-alone simulator keeps recordings every morning from 08:00.
QVMX_Time_t Yesterday(int hour) {
    const time_t now = time(nullptr) - 24 * 3600;
    tm local{};
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = 0;
    local.tm_sec = 0;
    QVMX_Time_t out{};
    out.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    out.byMonth = static_cast<uint8_t>(local.tm_mon + 1);
    out.byDay = static_cast<uint8_t>(local.tm_mday);
    out.byHour = static_cast<uint8_t>(local.tm_hour);
    out.byMinute = static_cast<uint8_t>(local.tm_min);
    out.bySecond = static_cast<uint8_t>(local.tm_sec);
    return out;
}

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int Fail(const char* what) {
    std::printf("failed: %s (%u)\n", what, ORV_Net_LastErrorGet());
    std::fflush(stdout);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: orv_exit_while_writing PORT FILE");
    if (!ORV_Net_Init("", "")) return Fail("init");
    const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
    const ORV_Net_LoginHandle_t login = ORV_Net_Login("127.0.0.1", port, "admin", "admin123");
    if (login == 0) return Fail("login");
    ORV_Net_PlayBackInfo_t info{};
    info.StartTime = Yesterday(8);
    info.StopTime = Yesterday(11);
    info.HighQuality = 1;
    info.block = 1;
    const ORV_Net_PlayBackHandle_t playback = ORV_Net_PlayBackStart(login, 0, nullptr, &info, &Count, nullptr);
    if (playback == 0) return Fail("playback");
    if (!ORV_Net_PlayBackControl(playback, NET_PLAY_SPEED, NET_SPEED_64X)) return Fail("speed");
    if (!ORV_Net_RealPlayDataSaveStart(playback, argv[2], NET_SAVE_FRAME)) return Fail("recording");
    const uint64_t from = g_bytes;
    for (int i = 0; i < 3000 && g_bytes < from + 3 * 1024 * 1024; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (g_bytes < from + 3 * 1024 * 1024) return Fail("the stream did not come");
    Say("recording");
    char line[16];
    if (std::fgets(line, sizeof(line), stdin) == nullptr) return Fail("no word to stop");
    ORV_Net_RealPlayDataSaveStop(playback);  // what it says of the file is the test's to judge
    ORV_Net_PlayBackStop(playback);
    ORV_Net_Logout(login);
    Say("cleanup");
    ORV_Net_Cleanup();
    Say("ended");
    return 0;
}
