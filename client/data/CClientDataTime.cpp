// Dates, schedules and firmware versions of CClientData.
#include <QFile>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "CByteReader.h"
#include "CClientData.h"

namespace {

// What a 32-bit time holds: 1970-01-01 00:00:00 .. 2038-01-19 03:14:07 UTC.
constexpr time_t kTimeMin = 0;
constexpr time_t kTimeMax = 0x7FFFFFFF;
constexpr size_t kUpgradeHeadSize = 20;
constexpr size_t kUpgradeVersionOffset = 12;
// The version text that a discovery record's hardware field holds.
static_assert(offsetof(QS_DevStatus_t, szHardVersion) == 104);
constexpr size_t kRecordVersionSize = sizeof(QS_DevStatus_t::szHardVersion);

// Calendar fields of one moment in either record; the two records differ
// only in their field types.
struct Fields {
    int year, month, day, hour, minute, second;
};

Fields LocalFields(time_t t) {
    tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

time_t ToTime(const Fields& f) {
    tm local{};
    local.tm_year = f.year - 1900;
    local.tm_mon = f.month - 1;
    local.tm_mday = f.day;
    local.tm_hour = f.hour;
    local.tm_min = f.minute;
    local.tm_sec = f.second;
    // Whether daylight saving applies is the zone's to say: 0 would put
    // summer times an hour off.
    local.tm_isdst = -1;
    time_t t = mktime(&local);
    return t < kTimeMin || t > kTimeMax ? -1 : t;
}

Fields Of(const QVMX_Time_t& p) { return {p.wYear, p.byMonth, p.byDay, p.byHour, p.byMinute, p.bySecond}; }
Fields Of(const SYSTEMTIME& p) { return {p.wYear, p.wMonth, p.wDay, p.wHour, p.wMinute, p.wSecond}; }

void Put(const Fields& f, QVMX_Time_t* p) {
    p->wYear = static_cast<uint16_t>(f.year);
    p->byMonth = static_cast<uint8_t>(f.month);
    p->byDay = static_cast<uint8_t>(f.day);
    p->byHour = static_cast<uint8_t>(f.hour);
    p->byMinute = static_cast<uint8_t>(f.minute);
    p->bySecond = static_cast<uint8_t>(f.second);
}

void Put(const Fields& f, SYSTEMTIME* p) {
    p->wYear = static_cast<WORD>(f.year);
    p->wMonth = static_cast<WORD>(f.month);
    p->wDay = static_cast<WORD>(f.day);
    p->wHour = static_cast<WORD>(f.hour);
    p->wMinute = static_cast<WORD>(f.minute);
    p->wSecond = static_cast<WORD>(f.second);
}

template <typename T>
void SetLocal(T* p, time_t t) {
    if (p != nullptr) Put(LocalFields(t), p);
}

template <typename T>
time_t TimeOf(const T* p) {
    return p == nullptr ? 0 : ToTime(Of(*p));
}

template <typename T>
void Clamp(T* p) {
    if (p == nullptr || ToTime(Of(*p)) >= 0) return;
    Put(LocalFields(Of(*p).year < 2038 ? kTimeMin : kTimeMax), p);
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

void CClientData::NextDay(const QVMX_Time_t* pIn, QVMX_Time_t* pOut) {
    if (pIn == nullptr || pOut == nullptr) return;
    int year = pIn->wYear;
    int month = pIn->byMonth;
    int day = pIn->byDay;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return;
    if (day < DaysInMonth(year, month)) {
        ++day;
    } else if (month < 12) {
        ++month;
        day = 1;
    } else {
        ++year;
        month = 1;
        day = 1;
    }
    pOut->wYear = static_cast<uint16_t>(year);
    pOut->byMonth = static_cast<uint8_t>(month);
    pOut->byDay = static_cast<uint8_t>(day);
}

void CClientData::SetDevTimeMin(QVMX_Time_t* p) { SetLocal(p, kTimeMin); }
void CClientData::SetDevTimeMax(QVMX_Time_t* p) { SetLocal(p, kTimeMax); }
time_t CClientData::DevTimeToTime(const QVMX_Time_t* p) { return TimeOf(p); }
void CClientData::ClampDevTime(QVMX_Time_t* p) { Clamp(p); }

void CClientData::SetSystemTimeMin(SYSTEMTIME* p) { SetLocal(p, kTimeMin); }
void CClientData::SetSystemTimeMax(SYSTEMTIME* p) { SetLocal(p, kTimeMax); }
time_t CClientData::SystemTimeToTime(const SYSTEMTIME* p) { return TimeOf(p); }
void CClientData::ClampSystemTime(SYSTEMTIME* p) { Clamp(p); }

BOOL CClientData::CheckDaySchedule(const BYTE* pDay) {
    if (pDay == nullptr) return FALSE;
    struct Period {
        bool on;
        unsigned start, end;
    } periods[8];
    for (int i = 0; i < 8; ++i) {
        const BYTE* p = pDay + i * 8;
        periods[i] = {p[0] != 0, p[1] * 60u + p[2], p[3] * 60u + p[4]};
    }
    // 24:00 ends the day; the hour edits take 24, so 24:01..24:59 can be
    // typed and must not reach the device.
    constexpr unsigned kDayEnd = 24 * 60;
    for (int i = 0; i < 8; ++i) {
        if (!periods[i].on) continue;
        if (periods[i].start > periods[i].end || periods[i].end > kDayEnd) return FALSE;
        for (int j = 0; j < 8; ++j) {
            if (j == i || !periods[j].on) continue;
            if (periods[j].start < periods[i].end && periods[i].start < periods[j].end) return FALSE;
        }
    }
    return TRUE;
}

BOOL CClientData::CheckWeekSchedule(const BYTE* pWeek) {
    if (pWeek == nullptr) return FALSE;
    for (int day = 0; day < 7; ++day)
        if (!CheckDaySchedule(pWeek + day * 64)) return FALSE;
    return TRUE;
}

int CClientData::CompareUpgradeVersion(uint32_t dwVersion) {
    if (dwUpgradeVersion == 0) {
        if (m_strUpgradePath.isEmpty()) return 4;
        QFile file(m_strUpgradePath);
        if (!file.open(QIODevice::ReadOnly)) return 4;
        QByteArray head = file.read(kUpgradeHeadSize);
        if (head.size() != static_cast<qsizetype>(kUpgradeHeadSize)) return 4;
        CByteReader reader(head.constData(), kUpgradeHeadSize);
        if (reader.U32() != kUpgradeHeadSize) return 4;
        reader.Skip(kUpgradeVersionOffset - 4);
        dwUpgradeVersion = reader.U32();
        if (dwUpgradeVersion == 0) return 4;
    }
    if (dwVersion == dwUpgradeVersion) return 0;
    return dwVersion < dwUpgradeVersion ? 1 : 2;
}

int CClientData::CompareVersion(int iDevIndex) {
    if (iDevIndex < 0 || iDevIndex >= kDeviceCount) return 4;
    return CompareUpgradeVersion(stDevice[iDevIndex].stCapacity.dwFirmwareVersion);
}

int CClientData::CompareRecordVersion(const QS_DevStatus_t* pRecord) {
    if (pRecord == nullptr) return 3;
    char text[kRecordVersionSize + 1] = {};
    std::memcpy(text, pRecord->szHardVersion, kRecordVersionSize);
    // Widths keep sscanf within int; version parts are single bytes.
    int major = 0, minor = 0, revision = 0, build = 0;
    if (std::sscanf(text, "%9d.%9d.%9d (build %9d)", &major, &minor, &revision, &build) < 4) return 3;
    uint32_t version = static_cast<uint32_t>(major) << 24 | static_cast<uint32_t>(minor) << 16 |
                       static_cast<uint32_t>(revision) << 8 | static_cast<uint32_t>(build);
    return CompareUpgradeVersion(version);
}
