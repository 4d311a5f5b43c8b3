// The settings file ORVClient.ini and the INI document under it, the
// program's paths and the storage folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "CClientData.h"
#include "CClientTest.h"
#include "CIniFile.h"
#include "CLangManager.h"
#include "FileSizeLimit.h"
#include "PythonCheck.h"

using namespace clientkit;

namespace {

// Fixture over CClientTest that adds only the settings file's path; every test here reads or
// writes the file at that one place in the test's config folder.
class SettingsFileTest : public CClientTest {
protected:
    // PathsFollowTheProgramAndTheUsersFolders checks that CClientData::GetIniPath returns exactly
    // this string, so the tests and the client agree on the file.
    QString IniPath() const { return ConfigDir() + "/ORVClient.ini"; }
};

// Every line ends in CR LF; configparser reads the twelve keys in order.
const char* const kReadIni = R"PY(
import configparser, sys
raw = open(sys.argv[1], 'rb').read()
assert raw.endswith(b'\r\n'), raw
assert b'\n' not in raw.replace(b'\r\n', b''), 'a line without CR LF'
assert b'\r\n\r\n' not in raw, 'a blank line'
cp = configparser.ConfigParser(interpolation=None)
cp.optionxform = str
cp.read_string(raw.decode('utf-8'))
assert cp.sections() == ['ORVConfig'], cp.sections()
for key, value in cp['ORVConfig'].items():
    print(key + '|' + value)
)PY";

// A layout change and a device deletion that cannot be saved: the first
// failed save says so in one box (the file and the system's reason), later
// ones only log, and the files stay as they were.
TEST_F(SettingsFileTest, SavesThatFailShowOneBoxAndLeaveTheFilesAsTheyWere) {
    // Giving device 0 a name, address and port and then releasing the instance is what makes
    // ORVClient.dat and the ini non-empty, as the two asserts below require.
    CClientData* data = CClientData::GetInstance();
    std::strcpy(data->stDevice[0].szDevName, "Yard");
    std::strcpy(data->stDevice[0].szIP, "192.0.2.9");
    data->stDevice[0].wPort = 8000;
    CClientData::ReleaseInstance();
    const QString datPath = ConfigDir() + "/ORVClient.dat";
    // These bytes come from a save that succeeded before any size limit was in force; the failed
    // saves below must leave both files identical to them.
    const QByteArray ini = ReadFile(IniPath());
    const QByteArray dat = ReadFile(datPath);
    ASSERT_FALSE(ini.isEmpty());
    ASSERT_FALSE(dat.isEmpty());
    // A new instance loads from the files just written, so later changes start from the saved
    // state.
    data = CClientData::GetInstance();
    {
        // While `full` lives, writes fail with EFBIG, as the box text check below expects; the
        // limit ends at the closing brace, before the files are compared.
        CFileSizeLimit full(16);
        // The one box that the first failed save raises is answered with IDOK.
        Boxes().Expect(IDOK);
        // Changing the screen count and saving is the layout change whose write fails against the
        // limit.
        data->MonitorScreenNum = 3;
        data->SaveConfig();
        ASSERT_EQ(Boxes().Boxes().size(), 1u);
        const QString text = Boxes().Boxes()[0].strText;
        EXPECT_TRUE(text.contains(IniPath())) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << text.toStdString();
        // Clearing device 0 and releasing the instance triggers a second save, of the device file
        // too; it also fails but only logs, so the box count stays at 1.
        data->stDevice[0] = DeviceRecord();
        CClientData::ReleaseInstance();
        EXPECT_EQ(Boxes().Boxes().size(), 1u) << "one box per run";
    }
    // Byte-for-byte equality, plus a folder holding only these three names, shows that a failed
    // save neither truncates the files nor leaves a partial or temporary file behind.
    EXPECT_EQ(ReadFile(IniPath()), ini);
    EXPECT_EQ(ReadFile(datPath), dat);
    EXPECT_EQ(QDir(ConfigDir()).entryList(QDir::Files),
              (QStringList{"device.key", "ORVClient.dat", "ORVClient.ini"}));
}

// With no ini file present, defaults are saved; kReadIni then checks the line endings through
// Python's configparser and prints key|value in file order.
TEST_F(SettingsFileTest, FreshSaveWritesTheTwelveKeys) {
    CClientData* data = CClientData::GetInstance();
    ASSERT_TRUE(data->SaveConfig());
    // nExit is non-zero when an assert in kReadIni fails, and strErr then carries the assert's
    // message.
    PythonResult result = RunPython(kReadIni, {IniPath()});
    ASSERT_EQ(result.nExit, 0) << result.strErr.toStdString();
    // The four storage defaults lie under Home() and each ends in a slash.
    QString home = Home() + "/";
    QStringList expected = {
        "RecordFilesDir|" + home + "DirRecordFiles/",
        "BMPCaptureFilesDir|" + home + "DirMonitorShotFiles/",
        "PlaybackPicFilesDir|" + home + "DirPlayBackShotFiles/",
        "DownloadFilesDir|" + home + "DirDownloadFiles/",
        "VideoBuf|0",
        "VideoBufNum|0",
        "KeepScale|1",
        "VideoSwitch|0",
        "DropBFrame|0",
        "LanguageType|1",
        "MonitorScreenNum|7",
        "PlayBackScreenNum|7",
    };
    // The lists are compared element by element, so a key written out of order fails even when
    // every value is right.
    EXPECT_EQ(result.strOut.trimmed().split('\n'), expected);
    // The first load made the storage folders.
    for (const char* folder : {"DirRecordFiles", "DirMonitorShotFiles", "DirPlayBackShotFiles", "DirDownloadFiles"})
        EXPECT_TRUE(QFileInfo(home + folder).isDir()) << folder;
}

TEST_F(SettingsFileTest, SaveKeepsWhatElseTheFileHolds) {
    // Hand-written text mixing LF and CR LF, a lower-case copy of the section placed before the
    // real one, and comment lines in several places.
    WriteFile(IniPath(),
              ";written by hand\n"
              "[Other]\n"
              ";about a\n"
              ";more about a\n"
              "a = 1\n"
              "[orvconfig]\n"
              "keepscale=0\r\n"
              "MonitorScreenNum=12\n"
              "[ORVConfig]\n"
              "KeepScale=1\n"
              ";the end\n");
    // Loading takes KeepScale=0 from [orvconfig] because look-ups ignore case and the first
    // section of a name wins; the later KeepScale=1 is never read.
    CClientData* data = CClientData::GetInstance();
    EXPECT_EQ(data->KeepScale, 0) << "the first section of the name counts";
    // 12 is beyond the default of 7 and is kept as is.
    EXPECT_EQ(data->MonitorScreenNum, 12u) << "no range check on reading";
    data->VideoBufNum = 25;
    // The save turns every line ending into CR LF, joins consecutive comment lines with no
    // separator, keeps existing keys in place and appends the ten missing ones, in the fixed
    // order, to the first matching section; keepscale is not added again because the key matches
    // case-insensitively.
    ASSERT_TRUE(data->SaveConfig());
    QString home = Home() + "/";
    QByteArray expected =
        ";written by hand\r\n"
        "[Other]\r\n"
        ";about a;more about a\r\n"
        "a = 1\r\n"
        "[orvconfig]\r\n"
        "keepscale=0\r\n"
        "MonitorScreenNum=12\r\n" +
        ("RecordFilesDir=" + home + "DirRecordFiles/\r\n").toUtf8() +
        ("BMPCaptureFilesDir=" + home + "DirMonitorShotFiles/\r\n").toUtf8() +
        ("PlaybackPicFilesDir=" + home + "DirPlayBackShotFiles/\r\n").toUtf8() +
        ("DownloadFilesDir=" + home + "DirDownloadFiles/\r\n").toUtf8() +
        "VideoBuf=0\r\n"
        "VideoBufNum=25\r\n"
        "VideoSwitch=0\r\n"
        "DropBFrame=0\r\n"
        "LanguageType=1\r\n"
        "PlayBackScreenNum=7\r\n"
        "[ORVConfig]\r\n"
        "KeepScale=1\r\n"
        ";the end\r\n";
    // Comparing as std::string makes a failure print both texts.
    EXPECT_EQ(ReadFile(IniPath()).toStdString(), expected.toStdString());
}

TEST_F(SettingsFileTest, IniReadingRules) {
    struct Case {
        const char* what;
        const char* text;
        const char* section;
        const char* key;
        const char* value;  // "<none>": not found
    } cases[] = {
        {"look-ups ignore case", "[orvconfig]\nkeepscale=0\n", "ORVConfig", "KeepScale", "0"},
        {"a blank before = is part of the name", "[ORVConfig]\nKeepScale = 0\n", "ORVConfig", "KeepScale", "<none>"},
        {"a blank after = is part of the value", "[S]\nK= v\n", "S", "K", " v"},
        {"CR LF reads as LF", "[S]\r\nK=v\r\nL=w\r\n", "S", "L", "w"},
        {"blanks round the line go", "[S]\n \t K=v \t\n", "S", "K", "v"},
        {"split at the first =", "[S]\nK=a=b\n", "S", "K", "a=b"},
        {"an empty value", "[S]\nK=\n", "S", "K", ""},
        {"brackets leave the header", "[ORVConfig] x\nK=v\n", "ORVConfig x", "K", "v"},
        {"... and the name is another", "[ORVConfig] x\nK=v\n", "ORVConfig", "K", "<none>"},
        {"keys before any section are dropped", "K=v\n[S]\nL=w\n", "S", "K", "<none>"},
        {"a line without = is dropped", "[S]\nK\nL=w\n", "S", "K", "<none>"},
        {"the first key of a name wins", "[S]\nK=1\nk=2\n", "S", "K", "1"},
        {"the first section of a name wins", "[S]\nK=1\n[s]\nK=2\n", "S", "K", "1"},
        {"the text ends at a NUL", "[S]\nK=v\n\0\nL=w\n", "S", "L", "<none>"},
    };
    // One file under Root() is overwritten for each case.
    QString path = Root() + "/case.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Through a file: the NUL case needs the bytes after it.
        QByteArray bytes(c.text, static_cast<int>(std::strlen(c.text)));
        // The 14 bytes are the table's literal with its NUL and the "L=w" line after it: 4 for
        // "[S]\n", 4 for "K=v\n", 1 for the NUL, 5 for "\nL=w\n".
        if (std::string(c.what).find("NUL") != std::string::npos) bytes = QByteArray("[S]\nK=v\n\0\nL=w\n", 14);
        WriteFile(path, bytes);
        CIniFile ini;
        ini.SetPath(path);
        ASSERT_TRUE(ini.Load());
        EXPECT_EQ(ini.GetString(c.section, c.key, "<none>").toStdString(), c.value);
        // Loading alone never marks the document as changed.
        EXPECT_FALSE(ini.IsDirty());
    }
}

TEST_F(SettingsFileTest, CommentsJoinAndWriteBackBeforeTheirEntry) {
    CIniFile ini;
    // The dirty document saves itself when it goes: into the test's folder.
    ini.SetPath(Root() + "/comments.ini");
    // Parse takes the text directly; the comment lines before the first section become the head
    // comment, and the two lines are joined.
    ini.Parse(";head\n;more head\n[S]\n;a\n;b\nK=v\n;before T\n[T]\n;left over\n");
    EXPECT_EQ(ini.GetHeadComment(), ";head;more head");
    // Each comment is written back before the entry it preceded, and a comment after the last
    // entry stays last.
    EXPECT_EQ(ini.ToString().toStdString(), ";head;more head\r\n[S]\r\n;a;b\r\nK=v\r\n;before T\r\n[T]\r\n;left over\r\n");
    // SetInt on a section that is missing adds [U] with N=-4 before the trailing comment and marks
    // the document dirty.
    ini.SetInt("U", "N", -4);
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_TRUE(ini.ToString().endsWith("[U]\r\nN=-4\r\n;left over\r\n"));
}

// Leading blanks are skipped, a sign is taken and reading stops at the first non-digit; no digits
// gives 0, and 99999999999 clamps to 2147483647.
TEST_F(SettingsFileTest, NumbersReadAsAtoiReadsThem) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"", 0}, {"abc", 0}, {"2", 2}, {" 12x", 12}, {"-3", -3}, {"+7", 7}, {"\t 40", 40}, {"99999999999", 2147483647}};
    for (const Case& c : cases) EXPECT_EQ(CIniFile::AtoI(c.text), c.value) << c.text;
    // A switch is on for any number but 0.
    WriteFile(IniPath(), "[ORVConfig]\nKeepScale=\nVideoBuf=2\nDropBFrame=x\nVideoSwitch=-1\n");
    CClientData* data = CClientData::GetInstance();
    EXPECT_EQ(data->KeepScale, 0);
    EXPECT_EQ(data->VideoBuf, 1);
    EXPECT_EQ(data->DropBFrame, 0);
    EXPECT_EQ(data->VideoSwitch, 1);
}

TEST_F(SettingsFileTest, PathsFollowTheProgramAndTheUsersFolders) {
    CClientData* data = CClientData::GetInstance();
    // Folder getters end in a slash and file paths do not.
    EXPECT_EQ(data->GetAppDir(), QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(data->GetConfigDir(), ConfigDir() + "/");
    EXPECT_EQ(data->GetIniPath(), IniPath());
    EXPECT_EQ(data->GetDeviceFilePath(), ConfigDir() + "/ORVClient.dat");
    EXPECT_EQ(data->GetUpgradeFilePath(), ConfigDir() + "/upgrade.img");
    // The config folder is created with owner-only permissions, mode bits 0700.
    struct stat st {};
    ASSERT_EQ(stat(ConfigDir().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // LanguageType 1 selected the English file beside the program.
    EXPECT_EQ(LangText(587), QStringLiteral("Live view"));
}

TEST_F(SettingsFileTest, StorageFoldersEndInASlashAndAreMadeWithEveryParent) {
    CClientData* data = CClientData::GetInstance();
    QString deep = Home() + "/a/b/c/d/e/f/g/h/i/j/k/l";
    // Inputs come with and without a trailing slash and each comes back with exactly one; the deep
    // record path needs every missing parent created.
    ASSERT_TRUE(data->SetStorageDirs(deep, Home() + "/shots/", Home() + "/play", Home() + "/down"));
    QString record, shots, play, down;
    data->GetStorageDirs(record, shots, play, down);
    EXPECT_EQ(record, deep + "/");
    EXPECT_EQ(shots, Home() + "/shots/");
    EXPECT_EQ(play, Home() + "/play/");
    EXPECT_EQ(data->GetDownloadDir(), Home() + "/down/");
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // A separate CIniFile reads the file on disk, with no SaveConfig call and no release
    // beforehand.
    CIniFile ini;
    ini.SetPath(IniPath());
    ini.Load();
    EXPECT_EQ(ini.GetString("ORVConfig", "RecordFilesDir", ""), deep + "/") << "saved at once";

    // CreateFolderPath fails for an empty path, for a path that is a regular file, and for a path
    // below such a file.
    EXPECT_FALSE(CClientData::CreateFolderPath(""));
    WriteFile(Home() + "/plain", "x");
    EXPECT_FALSE(CClientData::CreateFolderPath(Home() + "/plain"));
    EXPECT_FALSE(CClientData::CreateFolderPath(Home() + "/plain/below"));
}

}  // namespace
