// The device-table file: what a save writes (read back by Python's struct),
// what a load keeps of a table it cannot read whole, and what it resets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CByteReader.h"
#include "CClientData.h"
#include "CClientTest.h"
#include "DeviceTaskProbe.h"
#include "CDeviceRecordCodec.h"
#include "CGbkCodec.h"
#include "PythonCheck.h"

using namespace clientkit;

namespace {

// Fixture whose only addition is the path of the device-table file in the test's configuration
// folder.
class DeviceFileTest : public CClientTest {
protected:
    QString DatPath() const { return ConfigDir() + "/ORVClient.dat"; }
};

// Every record as the file must hold it after a save; prints slot 2's name
// (GBK) and slot 0's name, port and MAC.
const char* const kReadBack = R"PY(
import struct, sys
fmt = '<I32s18sH18s32s32s18s1024sBB74s128s288s16848s'
data = open(sys.argv[1], 'rb').read()
assert struct.calcsize(fmt) == 18520
assert len(data) == 296320, len(data)
recs = list(struct.iter_unpack(fmt, data))
assert len(recs) == 16
for r in recs:
    handle, name, ip, port, mac, user, pw, res, ch, manual, armed, cap, live, pb, dl = r
    assert handle == 0, handle
    assert pw == bytes(32), pw
    assert manual == 0 and armed == 1, (manual, armed)
    for k in range(16):
        assert struct.unpack_from('<BIiIiB', pb, k * 18) == (0, 0, 3, 0, 0, 1)
        assert struct.unpack_from('<IBBBB', live, k * 8) == (0, 255, 0, 1, 0)
    assert dl == bytes(16848)
text = lambda b: b.split(b'\0')[0]
print(text(recs[2][1]).decode('gbk'))
print(text(recs[0][1]).decode('ascii'), recs[0][3], text(recs[0][4]).decode('ascii'))
)PY";

TEST_F(DeviceFileTest, SaveWritesResetRecordsThatPythonReads) {
    // After InitNet, a simulator and a login, slot 0 holds the name, port and MAC the device
    // reports, which the script's last line checks.
    InitNet();
    CSimDevice& sim = AddSimulator();
    CClientData* data = CClientData::GetInstance();
    StoreDevice(data, 0, sim);
    ASSERT_TRUE(clientkit::LoginNow(data, 0, TRUE));
    // A playback and a download still held when the file is written.
    PlayBackEntry& play = data->stDevice[0].stPlayBack[3];
    play.byChannel = 2;
    play.hPlayBack = 4242;
    play.nState = 1;
    play.nSpeed = 2;
    play.byFlag = 0;
    data->stDevice[0].stDownload[1].hDownload = 777;
    data->stDevice[0].bManualAlarm = 1;

    // Slot 2 is never logged in. Its GBK name must survive the save, while its typed password is
    // written as 32 zero bytes.
    DeviceRecord& other = data->stDevice[2];
    ASSERT_TRUE(CGbkCodec::FromUnicode(QStringLiteral("前门录像机"), other.szDevName));
    std::strcpy(other.szIP, "192.0.2.7");
    std::strcpy(other.szPassword, "secret");

    ASSERT_TRUE(data->SaveDeviceFile());
    // The script checks a record size of 18520 and a file size of 296320, which is 16 records,
    // then prints the two lines compared below.
    PythonResult result = RunPython(kReadBack, {DatPath()});
    ASSERT_EQ(result.nExit, 0) << result.strErr.toStdString();
    QStringList lines = result.strOut.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("前门录像机"));
    EXPECT_EQ(lines[1], QString("%1 %2 %3").arg(QString::fromStdString(sim.Name())).arg(sim.Port()).arg(
                            QString::fromStdString(sim.Mac())));
}

// Three stored devices in slots 0 to 2, the other slots free, as a save
// writes them.
QByteArray ThreeDeviceTable() {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kDeviceCount; ++i) {
        DeviceRecord dev;
        if (i < 3) {
            std::snprintf(dev.szDevName, sizeof(dev.szDevName), "Gate-%d", i);
            std::snprintf(dev.szIP, sizeof(dev.szIP), "192.0.2.%d", 10 + i);
            dev.wPort = static_cast<WORD>(8000 + i);
            std::strcpy(dev.szUserName, "admin");
        }
        CDeviceRecordCodec::Encode(dev, bytes);
    }
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A table that cannot be read whole loses none of its whole records: they
// are loaded, its bytes are kept beside it as they were (owner only) before
// anything is written, the notice for the main window names the copy, and
// the next save writes the whole records back.
TEST_F(DeviceFileTest, ATableReadInPartKeepsItsWholeRecordsAndACopyOfItsBytes) {
    const QByteArray table = ThreeDeviceTable();
    QByteArray garbage = table;
    uint32_t seed = 12345;
    // A fixed-seed linear congruential sequence overwrites exactly the second record, bytes
    // kRecordSize to 2*kRecordSize-1, so the garbage is the same on every run.
    for (qsizetype i = 0; i < static_cast<qsizetype>(CDeviceRecordCodec::kRecordSize); ++i) {
        seed = seed * 1103515245u + 12345u;
        garbage[static_cast<qsizetype>(CDeviceRecordCodec::kRecordSize) + i] = static_cast<char>(seed >> 16);
    }
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<int> devices;  // slots that come back
    };
    // 60000 bytes hold three whole 18520-byte records (55560 bytes) and part of a fourth; slots
    // from the fourth on are free either way.
    const Case cases[] = {
        {"60,000 bytes: three whole records", table.left(60000), {0, 1, 2}},
        {"one byte long", table + QByteArray(1, '\0'), {0, 1, 2}},
        {"one byte short", table.left(table.size() - 1), {0, 1, 2}},
        {"a record of garbage", garbage, {0, 2}},
    };
    const QDir dir(ConfigDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files and damaged copies left by the previous case are removed so that exactly one copy
        // is found.
        for (const QString& old : dir.entryList({"ORVClient.dat*"}, QDir::Files)) QFile::remove(dir.filePath(old));
        WriteFile(DatPath(), c.bytes);
        CClientData* data = CClientData::GetInstance();
        for (int i = 0; i < kDeviceCount; ++i) {
            const bool kept = std::find(c.devices.begin(), c.devices.end(), i) != c.devices.end();
            EXPECT_EQ(std::string(data->stDevice[i].szDevName), kept ? "Gate-" + std::to_string(i) : "") << i;
            // Every slot, whether kept or not, gets the default first channel name.
            EXPECT_STREQ(data->stDevice[i].szChannelName[0], "Channel01") << i;
        }
        const QStringList copies = dir.entryList({"ORVClient.dat.damaged-*"}, QDir::Files);
        // The copy must exist straight after the load, before any save, hold the damaged file byte
        // for byte, and have mode 0600.
        ASSERT_EQ(copies.size(), 1) << "a copy before anything is saved";
        const QString copy = dir.filePath(copies[0]);
        EXPECT_EQ(ReadFile(copy), c.bytes);
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(copy).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // TakeLoadNotice hands out the notice only once. The notice names the copy and the number
        // of devices kept, and a second call returns empty.
        const QString notice = data->TakeLoadNotice();
        EXPECT_TRUE(notice.contains(copy)) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QString::number(c.devices.size()))) << notice.toStdString();
        EXPECT_TRUE(data->TakeLoadNotice().isEmpty());

        // Releasing the instance saves, so the file then has the full size kFileSize. A reload
        // brings no notice and the same kept slots, and the copy stays unchanged.
        CClientData::ReleaseInstance();
        EXPECT_EQ(ReadFile(DatPath()).size(), static_cast<qsizetype>(CDeviceRecordCodec::kFileSize));
        data = CClientData::GetInstance();
        EXPECT_TRUE(data->TakeLoadNotice().isEmpty());
        for (int slot : c.devices) EXPECT_EQ(std::string(data->stDevice[slot].szDevName), "Gate-" + std::to_string(slot));
        EXPECT_EQ(ReadFile(copy), c.bytes);
        CClientData::ReleaseInstance();
    }
}

// Records of another size, read out of step, are no devices: of sixteen
// records 1,024 bytes shorter only the first is loaded (the second would
// otherwise show as a device "8" at "9", port 0, its user a channel name),
// the box counts what was skipped, and the next save writes no phantom.
TEST_F(DeviceFileTest, RecordsOfAnotherSizeLoadNoPhantomDevices) {
    // Each record is cut 1024 bytes short (17496 instead of 18520), so from the second record on,
    // every 18520-byte read starts inside an earlier record's bytes.
    constexpr qsizetype kShorter = 1024;
    QByteArray table;
    for (int i = 0; i < kDeviceCount; ++i) {
        DeviceRecord dev;
        std::snprintf(dev.szDevName, sizeof(dev.szDevName), "Dev-%02d", i + 1);
        std::snprintf(dev.szIP, sizeof(dev.szIP), "192.0.2.%d", 10 + i);
        dev.wPort = 8000;
        std::strcpy(dev.szUserName, "admin");
        std::vector<uint8_t> bytes;
        CDeviceRecordCodec::Encode(dev, bytes);
        table += QByteArray(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()) - kShorter);
    }
    WriteFile(DatPath(), table);
    CClientData* data = CClientData::GetInstance();
    EXPECT_STREQ(data->stDevice[0].szDevName, "Dev-01");
    // Only slot 0 may be used; the message prints any name a phantom slot picked up.
    for (int i = 1; i < kDeviceCount; ++i) EXPECT_FALSE(data->stDevice[i].IsUsed()) << i << " " << data->stDevice[i].szDevName;
    const QString notice = data->TakeLoadNotice();
    // The notice must report one loaded device and a skipped count, and at least the record that
    // would read as device "8" must be counted.
    const QRegularExpressionMatch counts =
        QRegularExpression(QStringLiteral(" 1 devices were loaded, (\\d+) records")).match(notice);
    ASSERT_TRUE(counts.hasMatch()) << notice.toStdString();
    EXPECT_GE(counts.captured(1).toInt(), 1) << "the record that read as device \"8\"";
    // After a release and a reload, exactly one slot is used, so the save wrote no phantom.
    CClientData::ReleaseInstance();
    data = CClientData::GetInstance();
    int used = 0;
    for (const DeviceRecord& dev : data->stDevice) used += dev.IsUsed() ? 1 : 0;
    EXPECT_EQ(used, 1);
    EXPECT_STREQ(data->stDevice[0].szDevName, "Dev-01");
}

// A record is loaded only when it reads as a device the add dialog could
// have stored: a name, a dotted IPv4 address and a port of 1..65535. A free
// slot (neither name nor address) is no skipped record; an address without
// a name is.
TEST_F(DeviceFileTest, ARecordIsLoadedOnlyWithAnAddressAndPortALoginReaches) {
    // Accepted addresses have four dot-separated decimal parts of 0 to 255, with no leading zero,
    // sign or space. A host name, too few or too many parts, a part over 255 and port 0 are all
    // rejected.
    struct Case {
        const char* ip;
        int port;
        bool loaded;
    } const cases[] = {
        {"192.0.2.1", 8000, true},      {"10.0.0.255", 1, true},     {"255.255.255.255", 65535, true},
        {"9", 8000, false},             {"", 8000, false},           {"recorder.example", 8000, false},
        {"192.0.2.300", 8000, false},   {"192.0.2", 8000, false},    {"192.0.2.1.5", 8000, false},
        {"010.0.0.1", 8000, false},     {" 192.0.2.1", 8000, false}, {"192.0.2.-1", 8000, false},
        {"192.0.2.1", 0, false},
    };
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < static_cast<size_t>(kDeviceCount); ++i) {
        DeviceRecord dev;
        // The first 13 slots hold the cases, named Dev-0 onward.
        if (i < std::size(cases)) {
            std::snprintf(dev.szDevName, sizeof(dev.szDevName), "Dev-%zu", i);
            std::strcpy(dev.szIP, cases[i].ip);
            dev.wPort = static_cast<WORD>(cases[i].port);
        }
        // Slot 13, just after the cases, has an address but no name. It is not loaded and counts
        // as a skipped record, while the free slots after it are not counted.
        if (i == std::size(cases)) std::strcpy(dev.szIP, "192.0.2.9");  // an address without a name
        CDeviceRecordCodec::Encode(dev, bytes);
    }
    WriteFile(DatPath(), QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    CClientData* data = CClientData::GetInstance();
    int loaded = 0, skipped = 0;
    // Each rejected case counts as skipped and each accepted one as loaded; the notice must state
    // both numbers.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(data->stDevice[i].IsUsed(), cases[i].loaded) << "\"" << cases[i].ip << "\" " << cases[i].port;
        (cases[i].loaded ? loaded : skipped) += 1;
    }
    EXPECT_EQ(data->stDevice[std::size(cases)].szIP[0], '\0');
    // The nameless address in slot 13 is the one extra skipped record.
    ++skipped;
    const QString notice = data->TakeLoadNotice();
    EXPECT_TRUE(notice.contains(QString("%1 devices were loaded, %2 records").arg(loaded).arg(skipped)))
        << notice.toStdString();
}

// A table that cannot even be read is left alone for the run: no save
// writes over it.
TEST_F(DeviceFileTest, ATableThatCannotBeReadIsNotWrittenOver) {
    // A directory at the file's path makes the table unreadable rather than absent.
    ASSERT_TRUE(QDir().mkpath(DatPath()));  // a folder where the file should be
    CClientData* data = CClientData::GetInstance();
    EXPECT_FALSE(data->stDevice[0].IsUsed());
    const QString notice = data->TakeLoadNotice();
    EXPECT_TRUE(notice.contains(DatPath())) << notice.toStdString();
    std::strcpy(data->stDevice[0].szDevName, "New");
    // Even with a device typed into slot 0, the save is refused, and releasing the instance writes
    // nothing, so the directory stays.
    EXPECT_FALSE(data->SaveDeviceFile());
    EXPECT_TRUE(QFileInfo(DatPath()).isDir());
    CClientData::ReleaseInstance();
    EXPECT_TRUE(QFileInfo(DatPath()).isDir());
}

TEST_F(DeviceFileTest, LoadResetsRuntimeStateAndTerminatesTexts) {
    DeviceRecord stale;
    stale.dwLoginHandle = 99;
    // Name, user and password are filled to their full kNameField bytes with no terminator; MAC,
    // reserved, channel names and serial are filled the same way.
    for (char* field : {stale.szDevName, stale.szUserName, stale.szPassword}) std::memset(field, 'A', kNameField);
    std::strcpy(stale.szIP, "192.0.2.20");
    stale.wPort = 8000;
    std::memset(stale.szMAC, 'C', sizeof(stale.szMAC));
    std::memset(stale.szReserved, 'D', sizeof(stale.szReserved));
    std::memset(stale.szChannelName, 'E', sizeof(stale.szChannelName));
    std::memset(stale.stCapacity.szSerial, 'F', sizeof(stale.stCapacity.szSerial));
    stale.bManualAlarm = 1;
    stale.bArmed = 0;
    // Live entry 4 gets handle 5 and channel 3, and playback 6 and download 2 get handles and a
    // path: runtime state the load must clear.
    stale.stLive[4] = {5, 3, 1, 0, 1, {}};
    stale.stPlayBack[6].hPlayBack = 7;
    stale.stPlayBack[6].nState = 1;
    stale.stDownload[2].hDownload = 9;
    std::strcpy(stale.stDownload[2].szPath, "/tmp/x");
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kDeviceCount; ++i) CDeviceRecordCodec::Encode(stale, bytes);
    WriteFile(DatPath(), QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));

    CClientData* data = CClientData::GetInstance();
    for (const DeviceRecord& dev : data->stDevice) {
        // Runtime fields return to their defaults: handle 0, a fresh record's password, manual
        // alarm 0, armed 1, live channel 0xFF, playback state 3, and no download handle or path.
        EXPECT_EQ(dev.dwLoginHandle, 0u);
        EXPECT_EQ(std::memcmp(dev.szPassword, DeviceRecord().szPassword, kNameField), 0);
        EXPECT_EQ(dev.bManualAlarm, 0);
        EXPECT_EQ(dev.bArmed, 1);
        EXPECT_EQ(dev.stLive[4].hRealPlay, 0u);
        EXPECT_EQ(dev.stLive[4].byChannel, 0xFF);
        EXPECT_EQ(dev.stPlayBack[6].hPlayBack, 0u);
        EXPECT_EQ(dev.stPlayBack[6].nState, 3);
        EXPECT_EQ(dev.stDownload[2].hDownload, 0u);
        EXPECT_EQ(dev.stDownload[2].szPath[0], '\0');
        // What the user stored stays, cut to its field.
        EXPECT_EQ(std::string(dev.szDevName), std::string(31, 'A'));
        EXPECT_EQ(std::string(dev.szIP), "192.0.2.20");
        EXPECT_EQ(std::string(dev.szMAC), std::string(17, 'C'));
        EXPECT_EQ(std::string(dev.szUserName), std::string(31, 'A'));
        EXPECT_EQ(std::string(dev.szReserved), std::string(17, 'D'));
        EXPECT_EQ(std::string(dev.szChannelName[31]), std::string(31, 'E'));
        EXPECT_EQ(std::string(dev.stCapacity.szSerial), std::string(31, 'F'));
    }
}

TEST_F(DeviceFileTest, RecordFieldsSitAtTheirOffsets) {
    // One field of each group gets a distinct value so that its position in the encoding can be
    // checked.
    DeviceRecord r;
    r.dwLoginHandle = 0x11223344;
    std::strcpy(r.szDevName, "name");
    std::strcpy(r.szIP, "10.1.2.3");
    r.wPort = 0xBEEF;
    std::strcpy(r.szMAC, "mac");
    std::strcpy(r.szUserName, "user");
    std::strcpy(r.szReserved, "res");
    r.stCapacity.dwFirmwareVersion = 0x01020304;
    r.stLive[1] = {0xA1A2A3A4, 7, 2, 0, 1, {}};
    r.stPlayBack[1].hPlayBack = 0xB1B2B3B4;
    r.stPlayBack[1].nSpeed = 9;
    r.stDownload[1].hDownload = 0xC1C2C3C4;
    std::vector<uint8_t> b;
    CDeviceRecordCodec::Encode(r, b);
    ASSERT_EQ(b.size(), CDeviceRecordCodec::kRecordSize);
    // u32 reads four bytes, least significant first.
    auto u32 = [&b](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
    auto text = [&b](size_t at) { return std::string(reinterpret_cast<const char*>(&b[at])); };
    // Offsets: handle 0 (4 bytes), name 4 (32), IP 36 (18), port 54 (2), MAC 56 (18), user 74
    // (32), password 106 (32) and reserved 138 (18). Then come 32 channel names of 32 bytes at
    // 156, manual alarm at 1180, armed at 1181 and capacity at 1182 (74). Last are 16 live entries
    // of 8 bytes at 1256, 16 playback entries of 18 bytes at 1384 and 16 download entries of 1053
    // bytes at 1672, ending at 18520.
    EXPECT_EQ(u32(0), 0x11223344u);
    EXPECT_EQ(text(4), "name");
    EXPECT_EQ(text(36), "10.1.2.3");
    EXPECT_EQ(b[54] | b[55] << 8, 0xBEEF);
    EXPECT_EQ(text(56), "mac");
    EXPECT_EQ(text(74), "user");
    EXPECT_EQ(text(138), "res");
    // The last channel name keeps its default, Channel32, because r never sets it.
    EXPECT_EQ(text(156 + 32 * 31), "Channel32");
    EXPECT_EQ(b[1181], 1);
    // The firmware version sits 37 bytes into the capacity block.
    EXPECT_EQ(u32(1182 + 37), 0x01020304u);
    EXPECT_EQ(u32(1256 + 8), 0xA1A2A3A4u);
    EXPECT_EQ(b[1256 + 8 + 4], 7);
    // In the second playback entry, the handle is at byte 1 and nSpeed at byte 13.
    EXPECT_EQ(u32(1384 + 18 + 1), 0xB1B2B3B4u);
    EXPECT_EQ(u32(1384 + 18 + 13), 9u);
    EXPECT_EQ(u32(1672 + 1053), 0xC1C2C3C4u);

    // Decoding and then encoding again must reproduce every byte, so no field is lost or moved on
    // a round trip.
    DeviceRecord back;
    CByteReader reader(b.data(), b.size());
    ASSERT_TRUE(CDeviceRecordCodec::Decode(reader, back));
    std::vector<uint8_t> again;
    CDeviceRecordCodec::Encode(back, again);
    EXPECT_EQ(again, b);
}

}  // namespace
