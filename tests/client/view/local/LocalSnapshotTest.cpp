// The local playback bar's snapshot of a playing recording, read by
// ImageMagick (a process: kept out of the thread sanitizer's runs).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "DeviceTaskProbe.h"
#include "controls/CSkinButton.h"
#include "LocalPlayFixture.h"

using namespace clientkit;
using namespace viewtest;

namespace {

using LocalPlayTest = CLocalPlayTest;
// The generator's default colour; it must show before snapshots are taken.
constexpr uint32_t kGreen = 0x36D99C;

TEST_F(LocalPlayTest, SnapshotIsNamedAfterTheFileAndThePlayedSeconds) {
    recfilegen::Generated generated;
    const QString path =
        MakeFile(m_data->RecordFilesDir, "DVR1_CHAN01_TIME20131217090000.H264", SlowFile(200), &generated);
    MakeBar();
    ASSERT_EQ(Play(QFile::encodeName(path)), 1);
    LocalPlayRecord& record = Record(0);
    ASSERT_EQ(PauseAt65(record, generated), 65u);
    ASSERT_TRUE(ShowsColour(0, kGreen));

    const QString folder = m_data->PlaybackPicFilesDir;
    Click(Ctrl<CSkinButton>(m_bar, 229));
    // The second click on the same second must not overwrite the first picture; it is written with
    // the suffix -2.
    Click(Ctrl<CSkinButton>(m_bar, 229));
    // The pictures are written on workers.
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    const QString first = folder + QStringLiteral("DVR1_CHAN01_TIME20131217090000.H264_65.bmp");
    const QString second = folder + QStringLiteral("DVR1_CHAN01_TIME20131217090000.H264_65-2.bmp");
    ASSERT_TRUE(QFileInfo::exists(first));
    ASSERT_TRUE(QFileInfo::exists(second));  // the second keeps the first
    // Each snapshot opens its folder once, so two snapshots are recorded.
    ASSERT_EQ(FileDialogs().OpenedFolders().size(), 2u);
    EXPECT_EQ(FileDialogs().OpenedFolders()[0], folder);
    QProcess identify;
    // identify prints the image format and its width, which are expected to be "BMP" and "352".
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w"), first});
    ASSERT_TRUE(identify.waitForFinished(20000));
    EXPECT_EQ(identify.exitCode(), 0);
    const QByteArray format = identify.readAllStandardOutput();
    EXPECT_TRUE(format.startsWith("BMP") && format.endsWith(" 352")) << format.toStdString();
}

}  // namespace
