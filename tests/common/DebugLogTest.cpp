/*
 * Checks where CDebugLog sends a line for each mode (the debugger sink, a stamped file or
 * nowhere), and covers its level filter, its length cut and its behaviour under threads and at
 * program exit. The fixture captures sink output in m_debug and gives each test a file path of its
 * own.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CDebugLog.h"
#include "DebugSink.h"

namespace {

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        OrvSetDebugSinkForTest([this](const char* text) { m_debug.emplace_back(text); });
        m_path = std::filesystem::temp_directory_path() /
                 ("orv_log_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove(m_path);
    }
    void TearDown() override {
        // Clears the sink before m_debug is destroyed.
        OrvSetDebugSinkForTest({});
        std::filesystem::remove(m_path);
    }
    std::string FileText() {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::vector<std::string> m_debug;
    std::filesystem::path m_path;
};

TEST_F(DebugLogTest, DefaultsGoToDebuggerOnlyWithoutStamp) {
    CDebugLog log;
    log.Trace("[TIP]hello %d\n", 7);
    ASSERT_EQ(m_debug.size(), 1u);
    EXPECT_EQ(m_debug[0], "[TIP]hello 7\n");
    // A fresh log reports mode 0 yet still reaches the debugger, unlike an explicit SetMode(0),
    // which a test further down shows writes nowhere.
    EXPECT_EQ(log.GetMode(), 0u);
    EXPECT_FALSE(log.IsFileOutput());
}

TEST_F(DebugLogTest, LevelThresholdIsSignedAndInclusive) {
    CDebugLog log;
    // With the threshold at 10, 11 is dropped, 10 is kept, and -5 is kept because the comparison
    // is signed.
    log.TraceLevel(11, "[TIP]dropped\n");
    log.TraceLevel(10, "[TIP]kept\n");
    log.TraceLevel(-5, "[TIP]negative kept\n");
    ASSERT_EQ(m_debug.size(), 2u);
    EXPECT_EQ(m_debug[0], "[TIP]kept\n");
}

TEST_F(DebugLogTest, FileOnWithoutNameFallsBackAndLaterNameDoesNotOpen) {
    CDebugLog log;
    log.SetMode(LOGMODE_FILE);
    EXPECT_FALSE(log.IsFileOutput());
    EXPECT_TRUE(log.IsDebuggerOutput());
    ASSERT_FALSE(m_debug.empty());
    EXPECT_EQ(m_debug.back(), "Error opening log file\n");
    // A name given after the failed open creates no file by itself.
    log.SetFileName(m_path.c_str());
    EXPECT_FALSE(std::filesystem::exists(m_path));
    log.SetFileName(nullptr);  // a null name is treated as no name, never a crash
    log.SetFileName("");
    log.OpenFile();
    EXPECT_EQ(m_debug.back(), "Error opening log file\n");
}

TEST_F(DebugLogTest, FileLinesCarryStampAndFileOnlyModeSilencesDebugger) {
    CDebugLog log;
    log.SetFileName(m_path.c_str());
    log.SetMode(LOGMODE_FILE);
    ASSERT_TRUE(log.IsFileOutput());
    EXPECT_FALSE(log.IsDebuggerOutput());
    // Drops any earlier sink output, so the check below sees only the two traces.
    m_debug.clear();
    log.Trace("[WARN]one\n");
    log.Trace("[TEST]two %s\n", "x");
    log.CloseFile();
    EXPECT_TRUE(m_debug.empty());
    // Each line gets a [YYYY-MM-DD HH:MM:SS] stamp ahead of the text, which keeps its own tag.
    std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]\[WARN\]one\n\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]\[TEST\]two x\n)");
    EXPECT_TRUE(std::regex_match(FileText(), line)) << FileText();
}

TEST_F(DebugLogTest, ReopeningEmptiesTheFileAndModeZeroWritesNowhere) {
    CDebugLog log;
    log.SetFileName(m_path.c_str());
    log.SetMode(LOGMODE_FILE | LOGMODE_DEBUGGER);
    log.Trace("[TIP]first\n");
    log.SetMode(0);
    log.Trace("[TIP]nowhere\n");
    EXPECT_NE(FileText().find("first"), std::string::npos);
    // Opening the file again truncates it, so after closing it holds nothing of "first".
    log.SetMode(LOGMODE_FILE);
    log.CloseFile();
    EXPECT_EQ(FileText(), "");
    size_t before = m_debug.size();
    log.SetMode(0);
    log.Trace("[TIP]gone\n");
    EXPECT_EQ(m_debug.size(), before);
}

TEST_F(DebugLogTest, LongLinesAreCut) {
    CDebugLog log;
    std::string big(3000, 'a');
    log.Trace("%s", big.c_str());
    ASSERT_EQ(m_debug.size(), 1u);
    // 3000 characters come out as 1023, and in the file the whole text, stamp included, is also
    // 1023 bytes.
    EXPECT_EQ(m_debug[0].size(), 1023u);

    log.SetFileName(m_path.c_str());
    log.SetMode(LOGMODE_FILE);
    log.Trace("%s", big.c_str());
    log.CloseFile();
    EXPECT_EQ(FileText().size(), 1023u);
}

TEST_F(DebugLogTest, SwitchingModesWhileAnotherThreadWritesIsSafe) {
    // This sink stores nothing, because m_debug is unguarded and the writer thread would push into
    // it concurrently.
    OrvSetDebugSinkForTest([](const char*) {});
    CDebugLog log;
    log.SetFileName(m_path.c_str());
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) log.Trace("[TIP]spin\n");
    });
    for (int i = 0; i < 200; ++i) {
        // 200 switches between file output and none, with the name given again each time, while
        // the writer traces; the test passes when nothing crashes or is reported by a sanitizer.
        log.SetMode(i % 2 ? uint32_t{LOGMODE_FILE} : 0u);
        log.SetFileName(m_path.c_str());
    }
    stop = true;
    writer.join();
}

// A program that ends while a thread it does not join still logs, to the
// file and through a sink that holds memory: it ends cleanly (no sanitizer
// finds a use of the log after its destruction), and its file holds whole
// lines only.
TEST_F(DebugLogTest, AProgramEndsCleanlyWhileAThreadStillLogs) {
    for (int run = 0; run < 3; ++run) {
        // The helper program gets the log path in single quotes for the shell.
        const std::string command = std::string(LOG_AT_EXIT_PATH) + " '" + m_path.string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string text = FileText();
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        std::istringstream lines(text);
        const std::regex whole(R"(\[[-0-9: ]{19}\]\[TIP\]still logging [0-9]+)");
        for (std::string line; std::getline(lines, line);) {
            // Every line must be a whole stamped trace; a line cut off at exit would fail to
            // match.
            ASSERT_TRUE(std::regex_match(line, whole)) << line;
        }
    }
}

}  // namespace
