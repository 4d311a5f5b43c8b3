/*
 * Tests the player's C exports through their handles. Calls that need a session fail or return 0
 * before ORV_Player_InitProtocol. Each successful init is counted and needs its own FreeProtocol.
 * Handles kept from a freed session are refused by the next one. A default debug configuration set
 * through handle 0 reaches a display that already exists. Tests that make displays call TestApp
 * first so that a QApplication exists for their QWidget parents.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <cstdint>
#include <cstring>

#include "ORV_Player_SDK.h"
#include "TestSupport.h"

namespace {

TEST(PlayerApi, NothingWorksBeforeInitAndUsersAreCounted) {
    ORV_Player_DebugConf_t conf{};
    EXPECT_FALSE(ORV_Player_GetDebugConf(0, &conf));
    EXPECT_EQ(ORV_Player_CreateAudioPlay(), 0u);
    EXPECT_FALSE(ORV_Player_StopAudioCapture());
    // The two version calls answer without a session: one is a fixed value and the build version
    // reads 0.
    EXPECT_EQ(ORV_Player_GetSDKVersion(), 0x00010000u);
    EXPECT_EQ(ORV_Player_GetSDKBuildVersion(), 0u);

    // Two successful inits in a row mean the session ends only at the second FreeProtocol, as the
    // next checks show.
    ASSERT_TRUE(ORV_Player_InitProtocol());
    ASSERT_TRUE(ORV_Player_InitProtocol());
    ORV_Player_FreeProtocol();
    EXPECT_TRUE(ORV_Player_GetDebugConf(0, &conf));  // one user left
    ORV_Player_FreeProtocol();
    EXPECT_FALSE(ORV_Player_GetDebugConf(0, &conf));
}

// A handle kept from before FreeProtocol and InitProtocol never reaches a
// display or audio output made afterwards.
TEST(PlayerApi, HandlesKeepCountingAcrossReinitialisation) {
    TestApp();
    QWidget first, second;
    first.resize(160, 120);
    second.resize(160, 120);
    ASSERT_TRUE(ORV_Player_InitProtocol());
    const auto oldDisplay = ORV_Player_CreateVideoDisplay(&first);
    const auto oldAudio = ORV_Player_CreateAudioPlay();
    ASSERT_NE(oldDisplay, 0u);
    ORV_Player_FreeProtocol();
    ASSERT_TRUE(ORV_Player_InitProtocol());
    const auto display = ORV_Player_CreateVideoDisplay(&second);
    ASSERT_NE(display, 0u);
    // New handles keep counting past the freed session's, so the old value cannot name the new
    // display.
    EXPECT_NE(display, oldDisplay);
    EXPECT_FALSE(ORV_Player_IsHaveVideo(oldDisplay));
    ORV_Player_DebugConf_t conf{};
    EXPECT_FALSE(ORV_Player_GetDebugConf(oldDisplay, &conf));
    const auto audio = ORV_Player_CreateAudioPlay();
    // CreateAudioPlay may return 0, so the two audio handles are compared only when both calls
    // made one.
    if (oldAudio != 0 && audio != 0) {
        EXPECT_NE(audio, oldAudio);
    }
    // SetVolume on the stale audio handle fails whether or not that handle was ever 0.
    EXPECT_FALSE(ORV_Player_SetVolume(oldAudio, 50));
    ORV_Player_DeleteAudioPlay(audio);
    ORV_Player_DeleteVideoDisplay(display);
    ORV_Player_FreeProtocol();
}

TEST(PlayerApi, DefaultConfigurationAndItsSpreadToDisplays) {
    TestApp();
    ASSERT_TRUE(ORV_Player_InitProtocol());
    ORV_Player_DebugConf_t conf{};
    // Handle 0 addresses the default configuration rather than any display.
    ASSERT_TRUE(ORV_Player_GetDebugConf(0, &conf));
    EXPECT_EQ(conf.bSync, 1);
    EXPECT_EQ(conf.bShowVideo, 1);
    EXPECT_EQ(conf.bShowMotion, 0);
    EXPECT_EQ(uint32_t{conf.crMotion}, 0x00FF00u);
    EXPECT_EQ(conf.bShowCover, 0);
    EXPECT_EQ(uint32_t{conf.crCover}, 0xFFFF00u);
    EXPECT_EQ(conf.bShowInfo, 0);
    EXPECT_EQ(uint32_t{conf.crInfoText}, 0xFF0000u);
    EXPECT_FLOAT_EQ(float{conf.fZoomStep}, 0.1f);
    EXPECT_EQ(conf.bKeepAspect, 1);
    EXPECT_EQ(uint32_t{conf.dwDelayFrames}, 0u);
    EXPECT_FALSE(ORV_Player_SetDebugConf(0, nullptr));
    EXPECT_FALSE(ORV_Player_GetDebugConf(0, nullptr));

    QWidget widget;
    widget.resize(320, 240);
    const auto h = ORV_Player_CreateVideoDisplay(&widget);
    ASSERT_NE(h, 0u);
    conf.bShowInfo = 1;
    conf.bKeepAspect = 0;
    // Setting the default after the display was made still reaches that display, so Get on h
    // returns the same bytes as Get on 0.
    ASSERT_TRUE(ORV_Player_SetDebugConf(0, &conf));
    ORV_Player_DebugConf_t got{};
    ASSERT_TRUE(ORV_Player_GetDebugConf(h, &got));
    EXPECT_EQ(std::memcmp(&got, &conf, sizeof(conf)), 0);
    ASSERT_TRUE(ORV_Player_GetDebugConf(0, &got));
    EXPECT_EQ(std::memcmp(&got, &conf, sizeof(conf)), 0);
    EXPECT_FALSE(ORV_Player_GetDebugConf(h + 1000, &got));

    // Null configurations are accepted on a real handle, while a handle never issued is refused.
    EXPECT_TRUE(ORV_Player_SetMotionDConf(h, nullptr));
    EXPECT_TRUE(ORV_Player_SetCoverDConf(h, nullptr));
    EXPECT_FALSE(ORV_Player_SetMotionDConf(h + 1000, nullptr));
    POINT a{0, 0}, b{10, 0};
    // ZOOM_IN accepts null points, ZOOM_MOVE takes both points, and an unknown command number is
    // refused.
    EXPECT_TRUE(ORV_Player_VideoCtrl(h, ORV_PLAYER_ZOOM_IN, nullptr, nullptr));
    EXPECT_TRUE(ORV_Player_VideoCtrl(h, ORV_PLAYER_ZOOM_MOVE, &a, &b));
    EXPECT_FALSE(ORV_Player_VideoCtrl(h, 7, &a, &b));
    // VideoDisplay with a null second argument and VideoShot with a null first argument are both
    // refused.
    EXPECT_FALSE(ORV_Player_VideoDisplay(h, nullptr));
    EXPECT_FALSE(ORV_Player_VideoShot(nullptr, "/tmp/x.bmp"));
    ORV_Player_FreeProtocol();
    // Runs pending events, deferred deletions included, after FreeProtocol and before the widget
    // leaves scope.
    PumpEvents(5);
}

}  // namespace
