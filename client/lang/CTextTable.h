#pragma once
// Codes shown to the user (library errors, record types, speeds, log types,
// time zones, disk states, exceptions, weekdays, user levels and states,
// version checks) turned into texts of the selected language. Each
// operation maps its code to a string id (the static ...Id functions, 0 for
// "no text") and returns the store's text of it. A code outside a table
// gives text 605 ("unknown"), except the user states and version checks,
// which give an empty text.
#include <QString>
#include <vector>

#include "WinTypes.h"

class CTextTable {
public:
    static CTextTable* GetInstance();
    static void ReleaseInstance();
    virtual ~CTextTable() = default;

    QString& RecordTypeText(QString& strOut, BYTE type);
    QString& PlaySpeedText(QString& strOut, DWORD speed);
    QString& LogTypeText(QString& strOut, DWORD type);
    QString& TimeZoneText(QString& strOut, DWORD zone);
    QString& DiskStateText(QString& strOut, DWORD state);
    QString& ExceptionTypeText(QString& strOut, DWORD type);
    QString& WeekdayShortText(QString& strOut, BYTE day);
    QString& WeekdayText(QString& strOut, BYTE day);
    QString& UserLevelText(QString& strOut, int level);
    QString& UserStateText(QString& strOut, int state);
    QString& ErrorText(QString& strOut, DWORD code);
    QString& VersionCheckText(QString& strOut, DWORD result);

    // The text of the error: what every failed library call shows.
    QString ErrorText(DWORD code);

    static UINT RecordTypeId(BYTE type);
    static UINT PlaySpeedId(DWORD speed);
    static UINT LogTypeId(DWORD type);
    static UINT TimeZoneId(DWORD zone);
    static UINT DiskStateId(DWORD state);
    static UINT ExceptionTypeId(DWORD type);
    static UINT WeekdayShortId(BYTE day);
    static UINT WeekdayId(BYTE day);
    static UINT UserLevelId(int level);
    static UINT UserStateId(int state);
    static UINT ErrorId(DWORD code);
    static UINT VersionCheckId(DWORD result);

    // Every id the tables can give, for the language checker.
    static std::vector<UINT> AllTextIds();

private:
    CTextTable() = default;
    static QString& Text(QString& strOut, UINT id);
};
