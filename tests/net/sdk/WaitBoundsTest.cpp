// The times the public header states are the library's bounds: each figure
// the header gives for a wait is read back from its text and compared with
// the sum in WaitBounds.h that it stands for, so that a part changed there
// fails here until the header says it too.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "WaitBounds.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using namespace WaitBounds;

// The header's comments as one line: the comment marks at the start of each
// line and every line break and indentation read as one space.
std::string HeaderText() {
    std::ifstream in(ORV_NET_HEADER);
    std::string text;
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos) continue;
        if (line.compare(at, 2, "/*") == 0 || line.compare(at, 2, "* ") == 0) at += 2;
        text += ' ';
        text += line.substr(at);
    }
    std::string spaced;
    for (char c : text)
        if (c != ' ' || spaced.empty() || spaced.back() != ' ') spaced += c;
    return spaced;
}

// A duration as the header writes it.
std::string Spoken(milliseconds ms) {
    if (ms == 500ms) return "half a second";
    if (ms == 1000ms) return "a second";
    const auto tenths = ms.count() / 100;
    std::string figure = std::to_string(tenths / 10);
    if (tenths % 10 != 0) figure += "." + std::to_string(tenths % 10);
    return figure + " s";
}

// A passage of the header with "{}" where its figure stands. The figure is
// the bound itself, or, where the header promises less than a bound
// (`within`), the round figure the bound must not exceed.
struct Stated {
    const char* passage;
    milliseconds bound;
    milliseconds within{0};
};

// What each of the login's three connections may cost.
constexpr milliseconds kLoginPerConnection = (LoginBound(1s) - 3 * 1s) / 3;

TEST(WaitBounds, EveryFigureTheHeaderStatesIsItsBound) {
    const std::string header = HeaderText();
    ASSERT_GT(header.size(), 10000u) << ORV_NET_HEADER;
    const Stated stated[] = {
        {"calls that ask the device wait up to {} for its answer", kCallBound},
        {"(a search or log search up to {} per answer packet)", kPacketWait},
        {"ORV_Net_Login up to the connect time-out plus {} per connection", kLoginPerConnection},
        {"Waits up to the connect time-out plus {} per connection.", kLoginPerConnection},
        {"Any other stop waits about {} at most for the device's answer", kStreamStopDeviceWait},
        {"stopping every stream of a device that stopped answering costs about {} in all", kStopAnswerWait},
        {"are set aside until {} after their call's wait", kLateAnswerMargin},
        {"their answers then awaited together: {} at most", kLogoutBound},
        {"waits up to {} for the recordings whose writers are still completing", kCleanupWriterWait},
        {"With every device silent and every disk stalled it returns within {} in all", kCleanupBound},
        {"sends the logout and waits up to {} for its answer", kLogoutBound},
        {"on a connection of its own ({} per packet at most)", kPacketWait},
        {"or after {} without one (the list then ends with what came)", kPacketWait},
        {"sent its last answer (or after {} without one)", kPacketWait},
        {"173 when the device sends nothing in {}, 170 when it closes the connection without a packet, the device's "
         "result when its first answer refuses the search: a result other than 0 and no records",
         kPacketWait},
        {"3 download: no data for {}, or a file could not be written", kDownloadWait},
        {"3 no data for {} or a file could not be written", kDownloadWait},
        {"(its worker within about {})", kWorkerJoin},
        {"with 173 once the start's {} wait is over without an answer", kAnswerWait},
        {"or 173 once the start went unanswered for its {}", kAnswerWait},
        {"drawn a picture within the last {} (a new display counts as drawing for its first {})",
         kHaveVideoWindow},
        {"the start waits for the disk to create the file {} at most", kRecorderOpenWait},
        {"the start waits for that writer up to {}, then fails with 174", kRecorderClaimWait},
        {"The stop returns within {} whatever the disk does", kRecordingStopBound, 1s},
    };
    for (const Stated& s : stated) {
        const milliseconds figure = s.within.count() != 0 ? s.within : s.bound;
        SCOPED_TRACE(s.passage);
        EXPECT_LE(s.bound, figure);
        EXPECT_EQ(figure.count() % 100, 0) << "the header gives tenths of a second";
        std::string passage = s.passage;
        for (size_t at; (at = passage.find("{}")) != std::string::npos;) passage.replace(at, 2, Spoken(figure));
        EXPECT_NE(header.find(passage), std::string::npos) << "the header does not say: " << passage;
    }
}

}  // namespace
