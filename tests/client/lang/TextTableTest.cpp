// The code-to-text table over a language file whose every text names its id.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "CClientTest.h"
#include "CLangManager.h"
#include "CTextTable.h"

using namespace clientkit;

namespace {

// Fixture whose helper makes every text in the table name its own id, so an expected text such as
// "T926" means the operation picked id 926.
class TextTableTest : public CClientTest {
protected:
    // Text n is "T<n>" for every id the table can give.
    void SelectIdFile() {
        // Build one element IDS_<id> holding T<id> for each id that AllTextIds returns, wrapped in
        // the Data and StringTable elements.
        QByteArray xml = "<Data><StringTable>";
        for (UINT id : CTextTable::AllTextIds()) xml += QString("<IDS_%1>T%1</IDS_%1>").arg(id).toUtf8();
        xml += "</StringTable></Data>";
        QString path = Root() + "/ids.xml";
        WriteFile(path, xml);
        // Register the file as language 5 and then select it. An ASSERT inside a void helper ends
        // only the helper, not the calling test.
        CLangManager::GetInstance()->SetLanguageFile(5, path);
        ASSERT_TRUE(CLangManager::GetInstance()->SelectLanguage(5));
    }
};

// Drives every text operation through one table of cases, including codes just past each range.
TEST_F(TextTableTest, EveryOperationMapsItsCodes) {
    SelectIdFile();
    CTextTable* table = CTextTable::GetInstance();
    using Op = std::function<QString&(QString&, DWORD)>;
    // Each lambda narrows the DWORD code to the type its operation takes, BYTE or int, and returns
    // the reference the operation gives back.
    const std::map<std::string, Op> ops = {
        {"error", [table](QString& s, DWORD c) -> QString& { return table->ErrorText(s, c); }},
        {"record type", [table](QString& s, DWORD c) -> QString& { return table->RecordTypeText(s, BYTE(c)); }},
        {"speed", [table](QString& s, DWORD c) -> QString& { return table->PlaySpeedText(s, c); }},
        {"log type", [table](QString& s, DWORD c) -> QString& { return table->LogTypeText(s, c); }},
        {"time zone", [table](QString& s, DWORD c) -> QString& { return table->TimeZoneText(s, c); }},
        {"disk state", [table](QString& s, DWORD c) -> QString& { return table->DiskStateText(s, c); }},
        {"exception", [table](QString& s, DWORD c) -> QString& { return table->ExceptionTypeText(s, c); }},
        {"weekday", [table](QString& s, DWORD c) -> QString& { return table->WeekdayText(s, BYTE(c)); }},
        {"weekday short", [table](QString& s, DWORD c) -> QString& { return table->WeekdayShortText(s, BYTE(c)); }},
        {"user level", [table](QString& s, DWORD c) -> QString& { return table->UserLevelText(s, int(c)); }},
        {"user state", [table](QString& s, DWORD c) -> QString& { return table->UserStateText(s, int(c)); }},
        {"version check", [table](QString& s, DWORD c) -> QString& { return table->VersionCheckText(s, c); }},
    };
    // The cases show how codes map to ids. Error codes 1 to 19 give id 919 plus the code, for
    // example 7 gives 926. Codes 160 to 175 give id 779 plus the code, and 20 gives 984. Codes 0,
    // 21, 159 and 176 fall back to 955. Most other tables give 605 for a code past their range,
    // while user state and version check give an empty text.
    struct Case {
        const char* op;
        DWORD code;
        const char* text;
    } cases[] = {
        {"error", 0, "T955"},
        {"error", 1, "T920"},
        {"error", 7, "T926"},
        {"error", 19, "T938"},
        {"error", 20, "T984"},
        {"error", 21, "T955"},
        {"error", 159, "T955"},
        {"error", 160, "T939"},
        {"error", 175, "T954"},
        {"error", 176, "T955"},
        {"record type", 1, "T225"},
        {"record type", 2, "T226"},
        {"record type", 3, "T605"},
        {"record type", 4, "T227"},
        {"speed", 0, "T230"},
        {"speed", 12, "T242"},
        {"speed", 13, "T605"},
        {"log type", 3, "T720"},
        {"log type", 4, "T605"},
        {"time zone", 0, "T735"},
        {"time zone", 33, "T768"},
        {"time zone", 34, "T605"},
        {"disk state", 4, "T852"},
        {"disk state", 5, "T1007"},
        {"disk state", 6, "T1008"},
        {"disk state", 7, "T605"},
        {"exception", 4, "T879"},
        {"exception", 5, "T605"},
        {"weekday", 0, "T788"},
        {"weekday", 7, "T605"},
        {"weekday short", 6, "T893"},
        {"user level", 1, "T907"},
        {"user level", 2, "T605"},
        {"user state", 2, "T912"},
        {"user state", 3, ""},
        {"version check", 4, "T981"},
        {"version check", 5, ""},
    };
    for (const Case& c : cases) {
        // Starting from "stale" makes an expected empty text prove that the operation overwrote
        // the string rather than left it alone.
        QString out = "stale";
        QString& result = ops.at(c.op)(out, c.code);
        // Every operation has to return the very string it was given, not a copy.
        EXPECT_EQ(&result, &out);
        EXPECT_EQ(out.toStdString(), c.text) << c.op << " " << c.code;
    }
}

// With no language selected, a known code yields its id's key, IDS_<id>. An unknown user state
// yields an empty text, not a key.
TEST_F(TextTableTest, WithoutALanguageFileTextsAreTheirIds) {
    CTextTable* table = CTextTable::GetInstance();
    QString out;
    EXPECT_EQ(table->ErrorText(out, 7), "IDS_926");
    EXPECT_EQ(table->RecordTypeText(out, 3), "IDS_605");
    EXPECT_EQ(table->UserStateText(out, 9), "");
}

}  // namespace
