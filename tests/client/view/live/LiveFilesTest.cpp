// Files the live view bar writes from a stream: local recordings (their
// frames walked by Python's struct and decoded by ffmpeg) and snapshots
// (read by ImageMagick). The referees run as processes: not for the
// thread sanitizer, which cannot follow a fork of a threaded program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cstring>

#include "CLangManager.h"
#include "live/CLiveViewPanel.h"
#include "DeviceTaskProbe.h"
#include "controls/CSkinButton.h"
#include "LiveViewFixture.h"
#include "PythonCheck.h"
#include "StorageFileName.h"

using namespace clientkit;
using namespace viewtest;

namespace {

using LiveViewTest = CLiveViewTest;

// The file's frames: 44-byte headers and their payloads to the end, a key
// frame first; the video payloads are written out for ffmpeg.
const char* const kWalkFrames = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos, frames, first, video = 0, 0, None, bytearray()
while pos < len(data):
    assert len(data) - pos >= 44, 'a short header at %d' % pos
    head = data[pos:pos + 44]
    assert head[0:3] == b'\x00\x00\x01', 'no start code at %d' % pos
    (length,) = struct.unpack_from('<I', head, 16)
    assert pos + 44 + length <= len(data), 'a short payload at %d' % pos
    if first is None:
        first = head[3]
    if head[3] in (0xA0, 0xA1, 0xA2):
        video += data[pos + 44:pos + 44 + length]
    pos += 44 + length
    frames += 1
assert first == 0xA1, 'the first frame is of type 0x%02x' % first
assert frames > 10, '%d frames' % frames
open(sys.argv[2], 'wb').write(video)
print(frames)
)PY";

// Hidden ones too: a device name may start with a dot.
QStringList FilesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

TEST_F(LiveViewTest, RecordingWritesFramesOfTheStream) {
    CSimDevice& sim = AddLoggedIn(0, 16, &m_journal);
    MakeBar();
    ASSERT_TRUE(m_bar->OpenChannel(Pane(5), 0, 2));
    ASSERT_TRUE(ShowsColour(5, kSubColour[2]));
    if (!RecordingBuilt(Entry(0, 5).hRealPlay))
        GTEST_SKIP() << "the network library's local recording (ORV_Net_RealPlayDataSaveStart) is not built yet: "
                        "it fails with error 1";
    const QString folder = m_data->RecordFilesDir;

    Click(Ctrl<CSkinButton>(m_bar, 228));
    ASSERT_EQ(Entry(0, 5).bRecording, 1);
    EXPECT_EQ(Ctrl<CSkinButton>(m_bar, 228)->toolTip(), LangText(585));
    const QStringList files = FilesIn(folder);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^SimDVR-1_CHAN03_TIME\\d{14}\\.H264$")).match(files[0]).hasMatch())
        << files[0].toStdString();
    EXPECT_TRUE(FileDialogs().OpenedFolders().empty());
    // The file starts at the stream's next key frame (one a 2-second loop)
    // and reaches the disk a recorder's buffer (256 KiB) at a time.
    EXPECT_TRUE(WaitFor([&] { return QFileInfo(folder + files[0]).size() > 0; }, 60000));
    QTest::qWait(1000);
    Click(Ctrl<CSkinButton>(m_bar, 228));
    EXPECT_EQ(Entry(0, 5).bRecording, 0);
    ASSERT_EQ(FileDialogs().OpenedFolders().size(), 1u);
    EXPECT_EQ(FileDialogs().OpenedFolders()[0], folder);

    const QString video = Root() + QStringLiteral("/video.h264");
    PythonResult walk = RunPython(kWalkFrames, {folder + files[0], video});
    ASSERT_EQ(walk.nExit, 0) << walk.strErr.toStdString();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                            QStringLiteral("h264"), QStringLiteral("-i"), video, QStringLiteral("-f"),
                                            QStringLiteral("null"), QStringLiteral("-")});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0);
    EXPECT_TRUE(ffmpeg.readAllStandardError().isEmpty());

    // A device name that would leave the folder stays in it as one name; a
    // name taken in the same second gets "-2".
    std::strcpy(m_data->stDevice[0].szDevName, "../x/y");
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = 0; s < 5; ++s)
        WriteFile(folder + CaptureStem(QString(), QStringLiteral("___x_y"), 3, now.addSecs(s)) + ".H264", "taken");
    const uint64_t keys = KeyFramesSent(sim, 2);
    Click(Ctrl<CSkinButton>(m_bar, 228));
    ASSERT_EQ(Entry(0, 5).bRecording, 1);
    const QStringList after = FilesIn(folder);
    EXPECT_EQ(after.filter(QRegularExpression(QStringLiteral("^___x_y_CHAN03_TIME\\d{14}-2\\.H264$"))).size(), 1)
        << after.join(' ').toStdString();
    EXPECT_FALSE(QDir(Root()).exists(QStringLiteral("x")));

    // In full screen the folder stays closed.
    ASSERT_TRUE(KeyFrameRecorded(sim, 2, keys));
    m_bar->ToggleFullScreen();
    Click(Ctrl<CSkinButton>(m_bar, 228));
    EXPECT_EQ(Entry(0, 5).bRecording, 0);
    EXPECT_EQ(FileDialogs().OpenedFolders().size(), 1u);
    m_bar->ToggleFullScreen();
}

TEST_F(LiveViewTest, SnapshotIsTheStreamsPicture) {
    AddLoggedIn(0, 16, &m_journal);
    MakeBar();
    ASSERT_TRUE(m_bar->OpenChannel(Pane(5), 0, 2));
    ASSERT_TRUE(ShowsColour(5, kSubColour[2]));
    m_bar->UpdateButtons();
    Click(Ctrl<CSkinButton>(m_bar, 229));
    // The picture is written on a worker.
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    const QString folder = m_data->BMPCaptureFilesDir;
    const QStringList files = FilesIn(folder);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Monitor_SimDVR-1_CHAN03_TIME\\d{14}\\.bmp$")).match(files[0]).hasMatch())
        << files[0].toStdString();
    ASSERT_EQ(FileDialogs().OpenedFolders().size(), 1u);
    EXPECT_EQ(FileDialogs().OpenedFolders()[0], folder);

    QProcess identify;
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%wx%h %[pixel:p{176,144}]"),
                                                folder + files[0]});
    ASSERT_TRUE(identify.waitForFinished(60000));
    const QString out = QString::fromUtf8(identify.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QStringLiteral("352x288 "))) << out.toStdString();
    QRegularExpressionMatch rgb = QRegularExpression(QStringLiteral("\\((\\d+),(\\d+),(\\d+)")).match(out);
    ASSERT_TRUE(rgb.hasMatch()) << out.toStdString();
    EXPECT_TRUE(Near(QColor(rgb.captured(1).toInt(), rgb.captured(2).toInt(), rgb.captured(3).toInt()),
                     Rgb(kSubColour[2])))
        << out.toStdString();

    m_bar->ToggleFullScreen();
    Click(Ctrl<CSkinButton>(m_bar, 229));
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(FilesIn(folder).size(), 2);
    EXPECT_EQ(FileDialogs().OpenedFolders().size(), 1u) << "not in full screen";
    m_bar->ToggleFullScreen();
}

}  // namespace
