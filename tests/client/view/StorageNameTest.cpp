// Names of recordings and snapshots: the device name as one path
// component, the time stamp, and no overwriting of a file that exists.
#include <gtest/gtest.h>

#include <QDir>
#include <cstring>
#include <QFileInfo>

#include "CClientTest.h"
#include "StorageFileName.h"

using namespace clientkit;

namespace {

using StorageNameTest = CClientTest;

TEST_F(StorageNameTest, DeviceNameIsOneComponent) {
    const struct {
        const char* field;
        const char* component;
    } cases[] = {
        {"SimDVR-1", "SimDVR-1"},
        {"../x/y", "___x_y"},  // no hidden ".._x_y"
        {"/etc/passwd", "_etc_passwd"},
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {".hidden", "_hidden"},
        {"a.b.", "a.b."},
        {"a\tb\x7f" "c", "a_b_c"},
        {"\xc9\xe8\xb1\xb8", "设备"},  // GBK
    };
    for (const auto& c : cases) {
        char field[32] = {};
        std::strncpy(field, c.field, sizeof(field) - 1);
        EXPECT_EQ(DeviceNameComponent(field), QString::fromUtf8(c.component)) << c.field;
    }
    // A field the device filled without a terminator is read within it.
    char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(DeviceNameComponent(full), QStringLiteral("abcd"));
}

TEST_F(StorageNameTest, StemOfChannelAndTime) {
    const QDateTime when(QDate(2013, 3, 31), QTime(2, 5, 9));
    EXPECT_EQ(CaptureStem(QString(), QStringLiteral("DVR"), 3, when), QStringLiteral("DVR_CHAN03_TIME20130331020509"));
    EXPECT_EQ(CaptureStem(QStringLiteral("Monitor_"), QStringLiteral("DVR"), 12, when),
              QStringLiteral("Monitor_DVR_CHAN12_TIME20130331020509"));
    EXPECT_EQ(JoinStoragePath(QStringLiteral("/a/b/"), QStringLiteral("n")), QStringLiteral("/a/b/n"));
    EXPECT_EQ(JoinStoragePath(QStringLiteral("/a/b"), QStringLiteral("n")), QStringLiteral("/a/b/n"));
}

// The numbered files a recording or download goes on in, and which files
// belong to a recording (the library's events name the file it wrote).
TEST(StorageName, NumberedFilesOfARecording) {
    EXPECT_EQ(NumberedFileName(QStringLiteral("/r/D_CHAN01.H264"), 2), QStringLiteral("/r/D_CHAN01_2.H264"));
    EXPECT_EQ(NumberedFileName(QStringLiteral("/r/D.H264.part"), 1), QStringLiteral("/r/D.H264_1.part"));
    EXPECT_EQ(NumberedFileName(QStringLiteral("/r.d/name"), 3), QStringLiteral("/r.d/name_3"));
    const QString rec = QStringLiteral("/r/D_CHAN01_TIME1.H264");
    const struct {
        const char* file;
        bool of;
    } cases[] = {
        {"/r/D_CHAN01_TIME1.H264", true},
        {"/r/D_CHAN01_TIME1_1.H264", true},
        {"/r/D_CHAN01_TIME1_12.H264", true},
        {"/r/D_CHAN01_TIME1-2.H264", false},  // another recording of that second
        {"/r/D_CHAN01_TIME1_.H264", false},
        {"/r/D_CHAN01_TIME1_x.H264", false},
        {"/r/D_CHAN01_TIME1_1.bmp", false},
        {"/s/D_CHAN01_TIME1.H264", false},
        {"/r/D_CHAN01_TIME12.H264", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsFileOfRecording(rec, QString::fromUtf8(c.file)), c.of) << c.file;
    EXPECT_FALSE(IsFileOfRecording(QString(), QString()));
}

TEST_F(StorageNameTest, ExistingFilesAreNeverOverwritten) {
    const QString folder = Root() + QStringLiteral("/store/deep/");
    const QString first = ReserveStorageFile(folder, QStringLiteral("D_CHAN01_TIME1"), QStringLiteral(".H264"));
    EXPECT_EQ(first, folder + QStringLiteral("D_CHAN01_TIME1.H264")) << "the folder is made";
    EXPECT_TRUE(QFileInfo(first).isFile());
    WriteFile(first, "recorded");
    EXPECT_EQ(ReserveStorageFile(folder, QStringLiteral("D_CHAN01_TIME1"), QStringLiteral(".H264")),
              folder + QStringLiteral("D_CHAN01_TIME1-2.H264"));
    EXPECT_EQ(ReserveStorageFile(folder, QStringLiteral("D_CHAN01_TIME1"), QStringLiteral(".H264")),
              folder + QStringLiteral("D_CHAN01_TIME1-3.H264"));
    EXPECT_EQ(ReadFile(first), QByteArray("recorded"));
    // A folder that cannot be made (a file stands in its way).
    WriteFile(Root() + QStringLiteral("/plain"), "x");
    EXPECT_TRUE(ReserveStorageFile(Root() + QStringLiteral("/plain/sub"), QStringLiteral("a"), QStringLiteral(".bmp"))
                    .isEmpty());
}

}  // namespace
