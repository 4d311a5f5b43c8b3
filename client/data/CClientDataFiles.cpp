// Paths, the settings file and the device-table file of CClientData.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "CAtomicFile.h"
#include "CByteReader.h"
#include "CClientData.h"
#include "CDebugLog.h"
#include "CDeviceRecordCodec.h"
#include "CIniFile.h"
#include "CLangManager.h"
#include "CMsgBox.h"
#include "CheckedFormat.h"
#include "DeviceAddress.h"

#ifndef ORV_CLIENT_DATA_DIR
#define ORV_CLIENT_DATA_DIR "/usr/local/share/ORVClient"
#endif
#ifndef ORV_CLIENT_DATA_DIR_FROM_BIN
#define ORV_CLIENT_DATA_DIR_FROM_BIN "../share/ORVClient"
#endif

namespace {

const QString kSection = QStringLiteral("ORVConfig");
const QString kNoticeSection = QStringLiteral("ORVNotices");
constexpr const char* kNoMixerKey = "NoMixerTold";

QString WithSlash(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
    return folder + QLatin1Char('/');
}

QString HomeDir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return QFile::decodeName(home);
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return QFile::decodeName(pw->pw_dir);
    return QStringLiteral("/tmp");
}

QString ConfigDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    QString base = xdg != nullptr && xdg[0] == '/' ? QFile::decodeName(xdg) : HomeDir() + QStringLiteral("/.config");
    return WithSlash(base) + QStringLiteral("ORVClient/");
}

QString ProgramDir() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return {};
    QString file = QFile::decodeName(QByteArray(path, static_cast<int>(n))).trimmed();
    qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : file.left(slash + 1);
}

// A language file beside the program, else in the data folder of the
// prefix the program is installed in (found from the program's own folder:
// an install into any prefix works), else in that of the prefix the build
// was configured for.
QString LanguageFile(const QString& appDir, const char* name) {
    const QString beside = appDir + QLatin1String(name);
    const QString candidates[] = {
        beside,
        WithSlash(appDir + QStringLiteral(ORV_CLIENT_DATA_DIR_FROM_BIN)) + QLatin1String(name),
        WithSlash(QStringLiteral(ORV_CLIENT_DATA_DIR)) + QLatin1String(name),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return beside;
}

BYTE Bool(const QString& text) { return CIniFile::AtoI(text) != 0 ? 1 : 0; }

// For the whole run, across restarts.
struct SaveGuard {
    bool bBoxes = true;      // a failed save may show its box
    bool bBoxShown = false;  // one box per run
};

SaveGuard& Guard() {
    static SaveGuard s_guard;
    return s_guard;
}

void ReportSaveFailure(const QString& path, const QString& reason) {
    g_DebugLog.Trace("[WARN]%s not written: %s\n", qPrintable(path), qPrintable(reason));
    SaveGuard& guard = Guard();
    if (!guard.bBoxes || guard.bBoxShown) return;
    guard.bBoxShown = true;
    CMsgBox::Show(nullptr, LangFormat(2602, {path, reason}), MB_OK | MB_ICONERROR);
}

// A name beside the table that nothing has yet: "<table>.damaged-<local
// time>", then "-2", "-3"... for a second one in the same second.
QString DamagedCopyName(const QString& table) {
    const QString base = table + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n) name = base + QStringLiteral("-%1").arg(n);
    return name;
}

// The table's bytes as they are, under a name of their own, owner only.
// Empty (errno set) when no copy could be made.
QString CopyDamagedTable(const QString& table, const QByteArray& bytes) {
    const QString copy = DamagedCopyName(table);
    if (!CAtomicFile::Replace(QFile::encodeName(copy).toStdString(), bytes.constData(),
                              static_cast<size_t>(bytes.size()), 0600))
        return {};
    return copy;
}

}  // namespace

void CClientData::SetSaveBoxes(bool bShow) { Guard().bBoxes = bShow; }

void CClientData::ResetSaveBoxes() { Guard() = SaveGuard(); }

QString CClientData::ConfigFolder() { return ConfigDir(); }

BOOL CClientData::InitPaths() {
    QString appDir = ProgramDir();
    if (appDir.isEmpty()) return FALSE;
    m_strAppDir = appDir;
    m_strConfigDir = ConfigDir();
    if (CreateFolderPath(m_strConfigDir)) chmod(QFile::encodeName(m_strConfigDir).constData(), 0700);
    m_strIniPath = m_strConfigDir + QStringLiteral("ORVClient.ini");
    m_strDatPath = m_strConfigDir + QStringLiteral("ORVClient.dat");
    m_strUpgradePath = m_strConfigDir + QStringLiteral("upgrade.img");
    QString home = WithSlash(HomeDir());
    RecordFilesDir = home + QStringLiteral("DirRecordFiles/");
    BMPCaptureFilesDir = home + QStringLiteral("DirMonitorShotFiles/");
    PlaybackPicFilesDir = home + QStringLiteral("DirPlayBackShotFiles/");
    DownloadFilesDir = home + QStringLiteral("DirDownloadFiles/");
    RegisterLanguageFiles();
    return TRUE;
}

void CClientData::RegisterLanguageFiles() {
    CLangManager* lang = CLangManager::GetInstance();
    lang->SetLanguageFile(0, LanguageFile(m_strAppDir, "ORVClient_CH.xml"));
    lang->SetLanguageFile(1, LanguageFile(m_strAppDir, "ORVClient_EN.xml"));
}

BOOL CClientData::LoadConfig() {
    CIniFile ini;
    ini.SetPath(m_strIniPath);
    ini.Clear();
    if (!ini.Load()) g_DebugLog.Trace("[WARN]settings not read: %s\n", qPrintable(ini.GetLastErrorText()));
    // A key that is missing leaves the setting as it is.
    auto read = [&ini](const char* key, auto&& apply, const QString& strSection = kSection) {
        CIniSection* section = ini.FindSection(strSection);
        CIniKey* found = section != nullptr ? section->FindKey(QLatin1String(key)) : nullptr;
        if (found != nullptr) apply(found->GetValue());
    };
    read("RecordFilesDir", [this](const QString& v) { RecordFilesDir = WithSlash(v); });
    read("BMPCaptureFilesDir", [this](const QString& v) { BMPCaptureFilesDir = WithSlash(v); });
    read("PlaybackPicFilesDir", [this](const QString& v) { PlaybackPicFilesDir = WithSlash(v); });
    read("DownloadFilesDir", [this](const QString& v) { DownloadFilesDir = WithSlash(v); });
    read("VideoBuf", [this](const QString& v) { VideoBuf = Bool(v); });
    read("VideoBufNum", [this](const QString& v) { VideoBufNum = CIniFile::AtoI(v); });
    read("KeepScale", [this](const QString& v) { KeepScale = Bool(v); });
    read("VideoSwitch", [this](const QString& v) { VideoSwitch = Bool(v); });
    read("DropBFrame", [this](const QString& v) { DropBFrame = Bool(v); });
    read("LanguageType", [this](const QString& v) { LanguageType = CIniFile::AtoI(v); });
    read("MonitorScreenNum", [this](const QString& v) { MonitorScreenNum = static_cast<DWORD>(CIniFile::AtoI(v)); });
    read("PlayBackScreenNum", [this](const QString& v) { PlayBackScreenNum = static_cast<DWORD>(CIniFile::AtoI(v)); });
    read(kNoMixerKey, [this](const QString& v) { bNoMixerTold = Bool(v) != 0; }, kNoticeSection);
    for (const QString* folder : {&RecordFilesDir, &BMPCaptureFilesDir, &PlaybackPicFilesDir, &DownloadFilesDir})
        CreateFolderPath(*folder);
    CLangManager::GetInstance()->SelectLanguage(LanguageType);
    return TRUE;
}

BOOL CClientData::SaveConfig() {
    CIniFile ini;
    ini.SetPath(m_strIniPath);
    ini.Clear();
    // What else the file holds (other sections, comments) is written back:
    // a file that cannot be read is not replaced by one without them.
    if (!ini.Load()) {
        ReportSaveFailure(m_strIniPath, ini.GetLastErrorText());
        return TRUE;
    }
    ini.SetString(kSection, QStringLiteral("RecordFilesDir"), RecordFilesDir);
    ini.SetString(kSection, QStringLiteral("BMPCaptureFilesDir"), BMPCaptureFilesDir);
    ini.SetString(kSection, QStringLiteral("PlaybackPicFilesDir"), PlaybackPicFilesDir);
    ini.SetString(kSection, QStringLiteral("DownloadFilesDir"), DownloadFilesDir);
    ini.SetInt(kSection, QStringLiteral("VideoBuf"), VideoBuf != 0 ? 1 : 0);
    ini.SetInt(kSection, QStringLiteral("VideoBufNum"), VideoBufNum);
    ini.SetInt(kSection, QStringLiteral("KeepScale"), KeepScale != 0 ? 1 : 0);
    ini.SetInt(kSection, QStringLiteral("VideoSwitch"), VideoSwitch != 0 ? 1 : 0);
    ini.SetInt(kSection, QStringLiteral("DropBFrame"), DropBFrame != 0 ? 1 : 0);
    ini.SetInt(kSection, QStringLiteral("LanguageType"), LanguageType);
    ini.SetInt(kSection, QStringLiteral("MonitorScreenNum"), static_cast<int>(MonitorScreenNum));
    ini.SetInt(kSection, QStringLiteral("PlayBackScreenNum"), static_cast<int>(PlayBackScreenNum));
    if (bNoMixerTold || ini.FindSection(kNoticeSection) != nullptr)
        ini.SetInt(kNoticeSection, QLatin1String(kNoMixerKey), bNoMixerTold ? 1 : 0);
    if (!ini.Save()) ReportSaveFailure(m_strIniPath, ini.GetLastErrorText());
    return TRUE;
}

BOOL CClientData::LoadDeviceFile() {
    QFile file(m_strDatPath);
    if (!file.exists()) return FALSE;
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly) || (bytes = file.readAll(), file.error() != QFileDevice::NoError)) {
        KeepDamagedTable(bytes, 0, 0, file.errorString());
        return FALSE;
    }
    constexpr size_t kRecord = CDeviceRecordCodec::kRecordSize;
    const size_t whole = std::min(static_cast<size_t>(bytes.size()) / kRecord, static_cast<size_t>(kDeviceCount));
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.constData());
    int skipped = 0;
    int devices = 0;
    for (size_t i = 0; i < whole; ++i) {
        const uint8_t* record = raw + i * kRecord;
        // Bytes that are not a record (damage, another file, records of
        // another size read out of step) would show as a device with garbage
        // names or an address no login reaches: the slot stays free instead.
        if (!CDeviceRecordCodec::HoldsText(record)) {
            ++skipped;
            continue;
        }
        DeviceRecord dev;
        CByteReader reader(record, kRecord);
        CDeviceRecordCodec::Decode(reader, dev);
        // A file left by a crash, or edited, may hold handles of another
        // run (which a session of this one could have) and cut-off texts.
        dev.ClearRuntime();
        dev.TerminateTexts();
        // A free slot has neither name nor address (what a deleted device
        // left in it stays); anything else must be a device a login reaches.
        const bool bFree = !dev.IsUsed() && dev.szIP[0] == '\0';
        const bool bDevice = dev.IsUsed() && IsDeviceAddress(QString::fromLatin1(dev.szIP)) && IsDevicePort(dev.wPort);
        if (!bFree && !bDevice) {
            ++skipped;
            continue;
        }
        stDevice[i] = dev;
        devices += bDevice ? 1 : 0;
    }
    if (static_cast<size_t>(bytes.size()) != CDeviceRecordCodec::kFileSize || skipped > 0)
        KeepDamagedTable(bytes, devices, skipped, QString());
    return TRUE;
}

// A table that was not read whole is never written over: its bytes are kept
// beside it first, or, when no copy can be made, it is left alone for the
// run. The main window tells the user once it shows.
void CClientData::KeepDamagedTable(const QByteArray& bytes, int nDevices, int nSkipped, const QString& strReadError) {
    QString copy;
    QString reason = strReadError;
    if (reason.isEmpty()) {
        copy = CopyDamagedTable(m_strDatPath, bytes);
        if (copy.isEmpty()) reason = CIniFile::GetErrorText();
    }
    if (!copy.isEmpty()) {
        g_DebugLog.Trace("[WARN]device table %s read in part (%d devices, %d records skipped, %lld bytes); kept as %s\n",
                         qPrintable(m_strDatPath), nDevices, nSkipped, static_cast<long long>(bytes.size()),
                         qPrintable(copy));
        m_strLoadNotice = LangFormat(2600, {m_strDatPath, nDevices, nSkipped, copy});
        return;
    }
    g_DebugLog.Trace("[WARN]device table %s read in part (%d devices) and not copied (%s): it is not written "
                     "in this run\n", qPrintable(m_strDatPath), nDevices, qPrintable(reason));
    m_bKeepDamagedTable = true;
    m_strLoadNotice = LangFormat(2601, {m_strDatPath, nDevices, nSkipped, reason});
}

QString CClientData::TakeLoadNotice() { return std::exchange(m_strLoadNotice, QString()); }

BOOL CClientData::SaveDeviceFile() {
    std::vector<uint8_t> bytes;
    bytes.reserve(CDeviceRecordCodec::kFileSize);
    for (DeviceRecord& dev : stDevice) {
        dev.ResetRuntime();
        CDeviceRecordCodec::Encode(dev, bytes);
    }
    if (m_bKeepDamagedTable) {
        g_DebugLog.Trace("[WARN]device table %s left as it was found (damaged, no copy)\n", qPrintable(m_strDatPath));
        return FALSE;
    }
    if (!CAtomicFile::Replace(QFile::encodeName(m_strDatPath).toStdString(), bytes.data(), bytes.size(), 0600)) {
        ReportSaveFailure(m_strDatPath, CIniFile::GetErrorText());
        return FALSE;
    }
    return TRUE;
}

BOOL CClientData::CreateFolderPath(const QString& strPath) {
    if (strPath.isEmpty()) return FALSE;
    QDir().mkpath(strPath);
    return QFileInfo(strPath).isDir() ? TRUE : FALSE;
}

BOOL CClientData::GetStorageDirs(QString& strRecord, QString& strBmpCapture, QString& strPlaybackPic,
                                 QString& strDownload) const {
    strRecord = RecordFilesDir;
    strBmpCapture = BMPCaptureFilesDir;
    strPlaybackPic = PlaybackPicFilesDir;
    strDownload = DownloadFilesDir;
    return TRUE;
}

BOOL CClientData::SetStorageDirs(const QString& strRecord, const QString& strBmpCapture,
                                 const QString& strPlaybackPic, const QString& strDownload) {
    RecordFilesDir = WithSlash(strRecord);
    BMPCaptureFilesDir = WithSlash(strBmpCapture);
    PlaybackPicFilesDir = WithSlash(strPlaybackPic);
    DownloadFilesDir = WithSlash(strDownload);
    for (const QString* folder : {&RecordFilesDir, &BMPCaptureFilesDir, &PlaybackPicFilesDir, &DownloadFilesDir})
        CreateFolderPath(*folder);
    SaveConfig();
    return TRUE;
}
