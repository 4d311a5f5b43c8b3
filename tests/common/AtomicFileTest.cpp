// The file written beside its target and put in place whole: what a reader
// of the folder sees before, during and after, with the target new,
// present, or in the way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "CAtomicFile.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder from mkdtemp, which is removed with everything in it afterwards,
// so Entries sees only what the code under test left there.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/orv_atomic_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        // Sorting the names makes the comparisons independent of the order in which the folder
        // lists them.
        for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A missing file reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Put(const std::string& path, const std::string& text, mode_t mode) {
        // The temporary stream closes at the end of this statement, before the mode is set.
        std::ofstream(path, std::ios::binary) << text;
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
    static mode_t Mode(const std::string& path) {
        struct stat st {};
        // Only the permission bits are kept; 0 when stat fails.
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    std::string m_dir;
};

TEST_F(AtomicFileTest, ReplaceGivesTheExactModeToANewOrAnOldFile) {
    struct Case {
        const char* name;
        bool bOld;
        mode_t mode;
    };
    const Case cases[] = {{"new, 0640", false, 0640}, {"old 0644, made 0600", true, 0600}};
    // Under umask 077 a requested 0640 would come out as 0600 if it passed through the umask, so
    // equal modes show the umask had no effect.
    const mode_t umaskWas = umask(077);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = Path("table.dat");
        if (c.bOld) Put(target, "old bytes", 0644);
        // Nine bytes with a NUL inside: the length, not strlen, decides what is written.
        const std::string bytes("new\0bytes", 9);
        ASSERT_TRUE(CAtomicFile::Replace(target, bytes.data(), bytes.size(), c.mode));
        EXPECT_EQ(Read(target), bytes);
        EXPECT_EQ(Mode(target), c.mode) << "the umask does not cut it";
        EXPECT_EQ(Entries(), std::vector<std::string>{"table.dat"});
        fs::remove(target);
    }
    umask(umaskWas);
}

TEST_F(AtomicFileTest, UntilTheCommitTheBytesLieBesideTheTargetUnderATemporaryName) {
    const std::string target = Path("cam.H264");
    Put(target, "earlier", 0644);
    CAtomicFile file;
    ASSERT_TRUE(file.Open(target, 0600, ".part"));
    ASSERT_TRUE(file.Write("later", 5));
    // The temporary name is the target, a dot, eight hex digits and the suffix, for example
    // cam.H264.0a1b2c3d.part, in the same folder.
    EXPECT_TRUE(std::regex_match(file.TempPath(), std::regex(target + "\\.[0-9a-f]{8}\\.part")))
        << file.TempPath();
    // The target and the temporary file sit side by side, and the target keeps its old bytes until
    // Commit.
    EXPECT_EQ(Entries().size(), 2u);
    EXPECT_EQ(Read(target), "earlier");
    file.Close();
    ASSERT_TRUE(file.Commit(CAtomicFile::Sync::File)) << "a closed file is flushed too";
    EXPECT_EQ(Read(target), "later");
    EXPECT_TRUE(file.TempPath().empty());
    EXPECT_EQ(Entries(), std::vector<std::string>{"cam.H264"});
}

TEST_F(AtomicFileTest, AFailedReplaceLeavesTheTargetAndNoTemporaryFile) {
    // A folder at the target's name: the rename fails at the very end.
    const std::string target = Path("taken");
    ASSERT_TRUE(fs::create_directory(target));
    errno = 0;
    // The rename onto a folder fails with EISDIR after the temporary file was written; Replace
    // must still report that errno although removing the temporary file runs afterwards.
    EXPECT_FALSE(CAtomicFile::Replace(target, "bytes", 5, 0600));
    EXPECT_EQ(errno, EISDIR) << "errno of the rename, kept past the clean-up";
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken"});
    // A folder that is not there: nothing can be made.
    EXPECT_FALSE(CAtomicFile::Replace(Path("none/file"), "bytes", 5, 0600));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(AtomicFileTest, PlaceIfFreeNeverReplacesAndADiscardedFileLeavesNothing) {
    struct Case {
        const char* name;
        bool bTaken;
        bool bPlaced;
    };
    for (const Case& c : {Case{"free", false, true}, Case{"taken", true, false}}) {
        SCOPED_TRACE(c.name);
        const std::string target = Path("rec.H264");
        if (c.bTaken) Put(target, "first", 0644);
        CAtomicFile file;
        ASSERT_TRUE(file.Open(target, 0666, ".part"));
        ASSERT_TRUE(file.Write("second", 6));
        // A taken target keeps its bytes and the temporary file is still removed, leaving one
        // entry either way.
        EXPECT_EQ(file.PlaceIfFree(), c.bPlaced);
        EXPECT_EQ(Read(target), c.bTaken ? "first" : "second");
        EXPECT_EQ(Entries(), std::vector<std::string>{"rec.H264"});
        fs::remove(target);
    }
    // Moved, the file is the new owner's: the old one removes nothing.
    CAtomicFile moved;
    {
        CAtomicFile first;
        ASSERT_TRUE(first.Open(Path("moved"), 0600));
        moved = std::move(first);
    }
    // The temporary file outlives first's destruction, because a moved-from CAtomicFile removes
    // nothing.
    EXPECT_EQ(Entries().size(), 1u);
    moved.Discard();
    EXPECT_TRUE(Entries().empty());
}

}  // namespace
