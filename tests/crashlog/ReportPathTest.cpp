#include <gtest/gtest.h>

#include <string>

#include "CReportPath.h"

namespace {

struct PathCase {
    const char* program;
    const char* report;
};

TEST(ReportPath, FollowsTheExtensionRule) {
    const PathCase cases[] = {
        {"/opt/app/program.exe", "/opt/app/program.RPT"},      // extension replaced
        {"/opt/app/program.longext", "/opt/app/program.RPT"},  // any length from three
        {"/opt/app/program", "/opt/app/program.RPT"},          // none: appended
        {"/opt/app.d/program", "/opt/app.d/program.RPT"},      // a folder's dot never counts
        {"/opt/my.app/program.bin", "/opt/my.app/program.RPT"},
        {"/opt/app/tool.v2", "/opt/app/tool.v2.RPT"},          // short extension stays
        {"/opt/app/tool.", "/opt/app/tool..RPT"},
        {"/opt/app/.hidden", "/opt/app/.hidden.RPT"},          // leading dot is the name
        {"/opt/app/program.RPT", "/opt/app/program.RPT.RPT"},  // never the program itself
        {"program.exe", "program.RPT"},                        // no folder at all
    };
    for (const PathCase& c : cases) {
        char out[256];
        ASSERT_TRUE(CReportPath::Build(c.program, out, sizeof(out))) << c.program;
        EXPECT_STREQ(c.report, out) << c.program;
        EXPECT_NE(std::string(c.program), out);
    }
}

TEST(ReportPath, RefusesWhatDoesNotFit) {
    char out[32] = "stale";
    EXPECT_FALSE(CReportPath::Build("", out, sizeof(out)));
    EXPECT_STREQ("", out);
    EXPECT_FALSE(CReportPath::Build(nullptr, out, sizeof(out)));

    // "/a/program" + ".RPT" + zero = 15 bytes.
    EXPECT_FALSE(CReportPath::Build("/a/program", out, 14));
    EXPECT_STREQ("", out);
    EXPECT_TRUE(CReportPath::Build("/a/program", out, 15));
    EXPECT_STREQ("/a/program.RPT", out);
}

}  // namespace
