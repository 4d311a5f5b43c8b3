/*
 * Maps user-visible codes to string ids through small fixed tables and asks the language store for
 * the text of each id. The static ...Id functions only compute ids; the ...Text functions pass
 * their id to Text, which turns id 0 into an empty string without asking the store. AllTextIds
 * sweeps every table over a range of codes to list every id they can give.
 */
#include "CTextTable.h"

#include <memory>
#include <set>

#include "CLangManager.h"

namespace {

// The id most tables give for a code they do not cover.
constexpr UINT kUnknown = 605;

std::unique_ptr<CTextTable>& Instance() {
    static std::unique_ptr<CTextTable> instance;
    return instance;
}

// first + code for codes 0..count-1, else the fallback.
UINT Range(DWORD code, DWORD count, UINT first, UINT fallback = kUnknown) {
    // Example: PlaySpeedId(3) is Range(3, 13, 230) = 233; PlaySpeedId(13) falls outside and gives
    // 605.
    return code < count ? first + code : fallback;
}

}  // namespace

CTextTable* CTextTable::GetInstance() {
    // Created on the first call and kept until ReleaseInstance; a later call then makes a new one.
    if (!Instance()) Instance().reset(new CTextTable());
    return Instance().get();
}

void CTextTable::ReleaseInstance() { Instance().reset(); }

UINT CTextTable::RecordTypeId(BYTE type) {
    switch (type) {
        case 1: return 225;
        case 2: return 226;
        case 4: return 227;
        default: return kUnknown;
    }
}

UINT CTextTable::PlaySpeedId(DWORD speed) { return Range(speed, 13, 230); }
UINT CTextTable::LogTypeId(DWORD type) { return Range(type, 4, 717); }
UINT CTextTable::TimeZoneId(DWORD zone) { return Range(zone, 34, 735); }

UINT CTextTable::DiskStateId(DWORD state) {
    // States 0..4 give 848..852; 5 and 6 give ids outside that run.
    if (state <= 4) return 848 + state;
    if (state == 5) return 1007;
    if (state == 6) return 1008;
    return kUnknown;
}

UINT CTextTable::ExceptionTypeId(DWORD type) { return Range(type, 5, 875); }
UINT CTextTable::WeekdayShortId(BYTE day) { return Range(day, 7, 887); }
UINT CTextTable::WeekdayId(BYTE day) { return Range(day, 7, 788); }

UINT CTextTable::UserLevelId(int level) {
    if (level == 0) return 906;
    if (level == 1) return 907;
    return kUnknown;
}

UINT CTextTable::UserStateId(int state) {
    if (state == 1) return 911;
    if (state == 2) return 912;
    // 0 rather than 605, so any other state gives an empty text.
    return 0;
}

UINT CTextTable::ErrorId(DWORD code) {
    // Codes 1..19 give 920..938, 20 gives 984, 160..175 give 939..954 (code + 779), and every
    // other code, 0 included, gives 955.
    if (code >= 1 && code <= 19) return 919 + code;
    if (code == 20) return 984;
    if (code >= 160 && code <= 175) return code + 779;
    return 955;
}

// Fallback 0: a result outside 0..4 gives an empty text.
UINT CTextTable::VersionCheckId(DWORD result) { return Range(result, 5, 977, 0); }

QString& CTextTable::Text(QString& strOut, UINT id) {
    // Id 0 means no text, so the store is not asked.
    if (id == 0) {
        strOut.clear();
        return strOut;
    }
    return CLangManager::GetInstance()->GetString(strOut, id);
}

QString& CTextTable::RecordTypeText(QString& s, BYTE type) { return Text(s, RecordTypeId(type)); }
QString& CTextTable::PlaySpeedText(QString& s, DWORD speed) { return Text(s, PlaySpeedId(speed)); }
QString& CTextTable::LogTypeText(QString& s, DWORD type) { return Text(s, LogTypeId(type)); }
QString& CTextTable::TimeZoneText(QString& s, DWORD zone) { return Text(s, TimeZoneId(zone)); }
QString& CTextTable::DiskStateText(QString& s, DWORD state) { return Text(s, DiskStateId(state)); }
QString& CTextTable::ExceptionTypeText(QString& s, DWORD type) { return Text(s, ExceptionTypeId(type)); }
QString& CTextTable::WeekdayShortText(QString& s, BYTE day) { return Text(s, WeekdayShortId(day)); }
QString& CTextTable::WeekdayText(QString& s, BYTE day) { return Text(s, WeekdayId(day)); }
QString& CTextTable::UserLevelText(QString& s, int level) { return Text(s, UserLevelId(level)); }
QString& CTextTable::UserStateText(QString& s, int state) { return Text(s, UserStateId(state)); }
QString& CTextTable::ErrorText(QString& s, DWORD code) { return Text(s, ErrorId(code)); }
QString& CTextTable::VersionCheckText(QString& s, DWORD result) { return Text(s, VersionCheckId(result)); }

QString CTextTable::ErrorText(DWORD code) {
    QString text;
    return ErrorText(text, code);
}

std::vector<UINT> CTextTable::AllTextIds() {
    // Seeded with 605, the fallback of most tables.
    std::set<UINT> ids{kUnknown};
    for (BYTE t : {1, 2, 4}) ids.insert(RecordTypeId(t));
    // Forty codes cover the longest table (34 time zones) and step past the end of each table, so
    // every fallback is reached as well.
    for (DWORD i = 0; i < 40; ++i) {
        for (UINT id : {PlaySpeedId(i), LogTypeId(i), TimeZoneId(i), DiskStateId(i), ExceptionTypeId(i),
                        VersionCheckId(i)})
            ids.insert(id);
        ids.insert(WeekdayShortId(static_cast<BYTE>(i)));
        ids.insert(WeekdayId(static_cast<BYTE>(i)));
        ids.insert(UserLevelId(static_cast<int>(i)));
        ids.insert(UserStateId(static_cast<int>(i)));
    }
    // 0..200 covers every error range (up to 175) and the catch-all 955.
    for (DWORD code = 0; code <= 200; ++code) ids.insert(ErrorId(code));
    // 0 stands for no text and is not an id to check.
    ids.erase(0);
    return {ids.begin(), ids.end()};
}
