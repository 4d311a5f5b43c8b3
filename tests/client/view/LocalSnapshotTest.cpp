// The local playback bar's snapshot of a playing recording, read by
// ImageMagick (a process: kept out of the thread sanitizer's runs).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "CSkinButton.h"
#include "LocalPlayFixture.h"

using namespace clientkit;
using namespace viewtest;

namespace {

using LocalPlayTest = CLocalPlayTest;
// The colour pane 0 must show at the sought frame before any snapshot is taken.
constexpr uint32_t kGreen = 0x36D99C;

TEST_F(LocalPlayTest, SnapshotIsNamedAfterTheFileAndThePlayedSeconds) {
    recfilegen::Options options;
    options.byFrameRate = 1;
    options.bAudio = false;
    // The file plays at one frame per second for 200 seconds with no audio, so every frame is one
    // played second.
    options.seconds = 200;
    recfilegen::Generated generated;
    const QString path = MakeFile(m_data->RecordFilesDir, "DVR1_CHAN01_TIME20131217090000.H264", options, &generated);
    MakeBar();
    ASSERT_EQ(Play(QFile::encodeName(path)), 1);
    LocalPlayRecord& record = Record(0);
    Click(Ctrl<CSkinButton>(m_bar, 217));  // pause
    uint64_t offset = 0;
    // Finds the offset of the frame of type 0xA1 lying exactly 62 s after the first key frame.
    for (const recfilegen::FrameInfo& frame : generated.frames)
        if (frame.byType == 0xA1 && frame.qwTimeStamp - generated.qwFirstKeyUs == 62000000ull) offset = frame.qwOffset;
    // The position is a fraction of the file size, and one byte past that frame's start lands the
    // seek on it.
    ASSERT_TRUE(ORV_Net_RecPlayPosSet(record.hRecPlay, static_cast<float>(offset + 1) / generated.qwFileSize));
    uint32_t played = 0;
    // Clicks control 223 up to five times, waiting 150 ms each, until the played time reads 65 s.
    for (int i = 0; i < 5 && played != 65; ++i) {
        Click(Ctrl<CSkinButton>(m_bar, 223));
        QTest::qWait(150);
        ORV_Net_RecPlayPlayedTimeGet(record.hRecPlay, &played);
    }
    ASSERT_EQ(played, 65u);
    ASSERT_TRUE(ShowsColour(0, kGreen));

    const QString folder = m_data->PlaybackPicFilesDir;
    Click(Ctrl<CSkinButton>(m_bar, 229));
    // Two snapshots in the same second must not overwrite each other, so the second one gets the
    // "-2" name.
    Click(Ctrl<CSkinButton>(m_bar, 229));
    const QString first = folder + QStringLiteral("DVR1_CHAN01_TIME20131217090000.H264_65.bmp");
    const QString second = folder + QStringLiteral("DVR1_CHAN01_TIME20131217090000.H264_65-2.bmp");
    ASSERT_TRUE(QFileInfo::exists(first));
    ASSERT_TRUE(QFileInfo::exists(second));  // the second keeps the first
    // Each snapshot opens the folder once, which gives two entries.
    ASSERT_EQ(FileDialogs().OpenedFolders().size(), 2u);
    EXPECT_EQ(FileDialogs().OpenedFolders()[0], folder);
    QProcess identify;
    // identify prints the image format and its width, and the check expects "BMP" followed by a
    // width of 352.
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w"), first});
    ASSERT_TRUE(identify.waitForFinished(20000));
    EXPECT_EQ(identify.exitCode(), 0);
    const QByteArray format = identify.readAllStandardOutput();
    EXPECT_TRUE(format.startsWith("BMP") && format.endsWith(" 352")) << format.toStdString();
}

}  // namespace
