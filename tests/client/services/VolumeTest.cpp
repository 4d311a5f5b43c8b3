// The master volume over a fake mixer (range, mute, changes from outside
// reaching registered windows) and over the real ALSA mixer.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <memory>

#include "CClientTest.h"
#include "CFakeMixer.h"
#include "CMasterVolume.h"
#include "CMessageProbe.h"
#include "UiProbe.h"
#include "UserMessages.h"

using namespace clientkit;

namespace {

using VolumeTest = CClientTest;

// Collects the (wParam, lParam) pairs of volume-change messages in arrival order.
std::vector<std::pair<WPARAM, LPARAM>> VolumeMessages(const CMessageProbe& probe) {
    std::vector<std::pair<WPARAM, LPARAM>> seen;
    for (const auto& m : probe.Messages())
        if (m.msg == UM_VOLUME_CHANGED) seen.emplace_back(m.wParam, m.lParam);
    return seen;
}

// On a fake mixer with range 5 to 200, GetVolume reads channel 0. SetVolume ignores values outside
// the range and sets every channel for values inside it. SetMute(FALSE) leaves the switch off and
// IsMuted true, and SetMute(TRUE) turns the switch on.
TEST_F(VolumeTest, RangeAndMuteOnTheFakeMixer) {
    auto mixer = CFakeMixer::Install();
    mixer->nMin = 5;
    mixer->nMax = 200;
    mixer->volumes = {50, 60};
    CMasterVolume* volume = CMasterVolume::GetInstance();
    EXPECT_EQ(volume->GetMinVolume(), 5u);
    EXPECT_EQ(volume->GetMaxVolume(), 200u);
    EXPECT_EQ(volume->GetVolume(), 50u) << "channel 0";
    volume->SetVolume(201);
    volume->SetVolume(4);
    EXPECT_EQ(mixer->nSetVolumeCalls, 0) << "outside the range: ignored";
    EXPECT_EQ(mixer->volumes, (std::vector<long>{50, 60}));
    volume->SetVolume(5);
    EXPECT_EQ(mixer->volumes, (std::vector<long>{5, 5})) << "the minimum, on every channel";
    volume->SetVolume(200);
    EXPECT_EQ(volume->GetVolume(), 200u);
    volume->SetMute(FALSE);
    EXPECT_TRUE(volume->IsMuted());
    EXPECT_FALSE(mixer->bSwitchOn);
    volume->SetMute(TRUE);
    EXPECT_FALSE(volume->IsMuted());
    EXPECT_TRUE(mixer->bSwitchOn);
}

// With no mixer element, or one without a usable volume, every getter returns 0xFFFFFFFF,
// SetVolume never reaches the mixer, and registering a window sends {0, -1}.
TEST_F(VolumeTest, WithoutAMixer) {
    const struct {
        const char* what;
        bool present;
        bool hasVolume;
    } cases[] = {{"no element", false, true}, {"an element without a usable volume", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto mixer = CFakeMixer::Install();
        mixer->bPresent = c.present;
        mixer->bHasVolume = c.hasVolume;
        mixer->bHasSwitch = c.present;
        CMasterVolume* volume = CMasterVolume::GetInstance();
        EXPECT_EQ(volume->GetMinVolume(), 0xFFFFFFFFu);
        EXPECT_EQ(volume->GetMaxVolume(), 0xFFFFFFFFu);
        EXPECT_EQ(volume->GetVolume(), 0xFFFFFFFFu);
        volume->SetVolume(10);
        EXPECT_EQ(mixer->nSetVolumeCalls, 0);
        CMessageProbe probe;
        volume->RegisterWindow(&probe);
        EXPECT_EQ(VolumeMessages(probe), (std::vector<std::pair<WPARAM, LPARAM>>{{0, -1}}));
        // Release the singleton before the next case installs its own fake mixer.
        CMasterVolume::ReleaseInstance();
    }
}

// Registration sends the current state at once. The window registered twice gets both registration
// messages and then two copies of each change, 4 in all. The deleted window must receive nothing.
TEST_F(VolumeTest, OutsideChangesReachEveryRegisteredWindow) {
    auto mixer = CFakeMixer::Install();
    mixer->volumes = {40, 40};
    CMasterVolume* volume = CMasterVolume::GetInstance();
    CMessageProbe once;
    CMessageProbe twice;
    auto gone = std::make_unique<CMessageProbe>();
    volume->RegisterWindow(&once);
    volume->RegisterWindow(&twice);
    volume->RegisterWindow(gone.get());
    volume->RegisterWindow(&twice);
    EXPECT_EQ(VolumeMessages(once), (std::vector<std::pair<WPARAM, LPARAM>>{{0, 40}})) << "at registration";
    gone.reset();

    // An outside change of 30 with true arrives as {1, 30}. The wParam follows the second
    // argument.
    mixer->OutsideChange(30, true);
    ASSERT_TRUE(WaitFor([&] { return VolumeMessages(once).size() == 2; }));
    EXPECT_EQ(VolumeMessages(once).back(), (std::pair<WPARAM, LPARAM>{1, 30}));
    auto heard = VolumeMessages(twice);
    ASSERT_EQ(heard.size(), 4u) << "registered twice: told twice";
    EXPECT_EQ(heard[2], (std::pair<WPARAM, LPARAM>{1, 30}));
    EXPECT_EQ(heard[3], (std::pair<WPARAM, LPARAM>{1, 30}));

    // The program's own changes come back the same way once the mixer
    // reports them.
    volume->SetVolume(70);
    volume->SetMute(TRUE);
    mixer->OutsideChange(70, false);
    ASSERT_TRUE(WaitFor([&] { return VolumeMessages(once).size() == 3; }));
    EXPECT_EQ(VolumeMessages(once).back(), (std::pair<WPARAM, LPARAM>{0, 70}));
}

// Each card in /proc/asound/cards has a line that begins with its index followed by " [". An
// unreadable file counts as no card.
bool HasSoundCard() {
    QFile cards(QStringLiteral("/proc/asound/cards"));
    if (!cards.open(QIODevice::ReadOnly)) return false;
    return QRegularExpression(QStringLiteral("^\\s*\\d+ \\["), QRegularExpression::MultilineOption)
        .match(QString::fromLatin1(cards.readAll()))
        .hasMatch();
}

// The raw value amixer reads for channel 0 of Master, -1 when it cannot.
long AmixerVolume() {
    QProcess amixer;
    amixer.start(QStringLiteral("amixer"), {QStringLiteral("-D"), QStringLiteral("default"), QStringLiteral("sget"),
                                            QStringLiteral("Master")});
    // Waits up to 10 seconds. The first "Playback N [" match is the value that gets parsed.
    if (!amixer.waitForFinished(10000)) return -1;
    QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Playback (\\d+) \\["))
                                    .match(QString::fromLocal8Bit(amixer.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

// Without a card, the test checks that the mixer is absent and then skips. Otherwise it sets a
// volume a third of the way up the range, for example 29 for a range of 0 to 87, checks the value
// amixer reads back, and then restores the earlier volume.
TEST_F(VolumeTest, RealAlsaMixer) {
    CMasterVolume* volume = CMasterVolume::GetInstance();
    CMessageProbe probe;
    if (!HasSoundCard()) {
        EXPECT_EQ(volume->GetMinVolume(), 0xFFFFFFFFu);
        volume->RegisterWindow(&probe);
        EXPECT_EQ(VolumeMessages(probe), (std::vector<std::pair<WPARAM, LPARAM>>{{0, -1}}));
        GTEST_SKIP() << "no sound card: checked the mixer's absence only";
    }
    if (volume->GetMinVolume() == 0xFFFFFFFFu) GTEST_SKIP() << "the card's mixer has no usable Master";
    DWORD before = volume->GetVolume();
    DWORD target = volume->GetMinVolume() + (volume->GetMaxVolume() - volume->GetMinVolume()) / 3;
    volume->SetVolume(target);
    EXPECT_EQ(AmixerVolume(), static_cast<long>(target));
    volume->SetVolume(before);
}

}  // namespace
