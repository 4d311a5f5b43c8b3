#pragma once
// Shared pieces of the spreadsheet tests: a temporary folder per test, the
// Python referees (xlrd reads, xlwt makes fixtures), file bytes and hashes.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CByteReader.h"
#include "CByteWriter.h"
#include "COle2Container.h"

namespace xlstest {

inline const std::string kScripts = ORV_XLS_TEST_SCRIPTS;
inline const std::string kPython = "/usr/bin/python3";

// Runs a command and returns what it printed; fails the test when it fails.
inline std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

inline void MakeFixture(const std::string& kind, const std::string& path) {
    Run(kPython + " " + kScripts + "/xls_fixture.py " + kind + " '" + path + "'");
}

// xlrd's reading, as lines: "sheet <i> <name hex> <visibility>" and
// "cell <row> <col> <type> <value>".
inline std::vector<std::string> Dump(const std::string& path) {
    std::istringstream in(Run(kPython + " " + kScripts + "/xls_dump.py '" + path + "'"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The cell lines of each sheet, by sheet name (hex), and the sheet lines.
struct DumpedBook {
    std::vector<std::string> sheetLines;
    std::map<std::string, std::vector<std::string>> cells;
};
inline DumpedBook Parse(const std::vector<std::string>& lines) {
    DumpedBook book;
    std::string current;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string kind, index, name;
        words >> kind;
        if (kind == "sheet") {
            words >> index >> name;
            current = name;
            book.sheetLines.push_back(line);
            book.cells[current];
        } else if (kind == "cell") {
            book.cells[current].push_back(line);
        }
    }
    return book;
}

inline std::string Hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The text cells of one sheet by xlrd, as a grid of UTF-8 values; a cell
// that is not text fails the test.
inline std::vector<std::vector<std::string>> TextGrid(const std::string& path, const std::string& sheet) {
    std::vector<std::vector<std::string>> grid;
    const DumpedBook book = Parse(Dump(path));
    const auto it = book.cells.find(Hex(sheet));
    if (it == book.cells.end()) {
        ADD_FAILURE() << "no sheet " << sheet;
        return grid;
    }
    for (const std::string& line : it->second) {
        std::istringstream words(line);
        std::string kind, value;
        size_t row = 0, col = 0;
        int type = 0;
        words >> kind >> row >> col >> type >> value;
        EXPECT_EQ(type, 1) << line;
        std::string text;
        for (size_t i = 0; i + 1 < value.size(); i += 2) text += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
        if (grid.size() <= row) grid.resize(row + 1);
        if (grid[row].size() <= col) grid[row].resize(col + 1);
        grid[row][col] = text;
    }
    return grid;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Sha256(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    return Hex(std::string(reinterpret_cast<char*>(digest), size));
}

inline std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces the workbook stream of the file at `path` by what `edit` makes of it.
inline void RewriteStream(const std::string& path, const std::function<void(std::vector<uint8_t>&)>& edit) {
    const std::vector<uint8_t> file = ReadBytes(path);
    std::vector<Ole2Entry> entries;
    ASSERT_EQ(COle2Container::Read(file.data(), file.size(), entries), COle2Container::Result::Ok);
    for (Ole2Entry& entry : entries)
        if (entry.name == "Workbook" || entry.name == "Book") edit(entry.data);
    std::vector<uint8_t> out;
    ASSERT_TRUE(COle2Container::Write(entries, out));
    WriteBytes(path, out);
}

// Inserts a record right after the globals' BOF (moving every sheet, whose
// offsets in the sheet list follow) or right before the last sheet's EOF.
inline void InsertRecord(std::vector<uint8_t>& stream, uint16_t id, const std::vector<uint8_t>& payload, bool globals) {
    std::vector<uint8_t> record;
    CByteWriter(record).U16(id);
    CByteWriter(record).U16(static_cast<uint16_t>(payload.size()));
    record.insert(record.end(), payload.begin(), payload.end());
    size_t firstEnd = 0;
    size_t lastEof = 0;
    std::vector<size_t> sheetEntries;
    CByteReader r(stream.data(), stream.size());
    while (r.Remaining() >= 4) {
        const size_t pos = r.Position();
        const uint16_t rid = r.U16();
        const uint16_t size = r.U16();
        if (rid == 0) break;
        r.Skip(size);
        if (firstEnd == 0) firstEnd = r.Position();
        if (rid == 0x000A) lastEof = pos;
        if (rid == 0x0085) sheetEntries.push_back(pos + 4);
    }
    const size_t at = globals ? firstEnd : lastEof;
    if (globals) {
        for (size_t field : sheetEntries) {
            CByteReader f(stream.data() + field, 4);
            const uint32_t offset = f.U32() + static_cast<uint32_t>(record.size());
            for (int i = 0; i < 4; ++i) stream[field + i] = static_cast<uint8_t>(offset >> (8 * i));
        }
    }
    stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at), record.begin(), record.end());
}

// Adds a storage with one stream beside the workbook, as a VBA project is.
inline void AddStorage(const std::string& path, const char* storage) {
    const std::vector<uint8_t> file = ReadBytes(path);
    std::vector<Ole2Entry> entries;
    ASSERT_EQ(COle2Container::Read(file.data(), file.size(), entries), COle2Container::Result::Ok);
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), nullptr);
    ASSERT_NE(sink, nullptr);
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    for (const Ole2Entry& entry : entries) {
        GsfOutput* child = gsf_outfile_new_child(ole, entry.name.c_str(), FALSE);
        gsf_output_write(child, entry.data.size(), entry.data.data());
        gsf_output_close(child);
        g_object_unref(child);
    }
    GsfOutput* dir = gsf_outfile_new_child(ole, storage, TRUE);
    GsfOutput* stream = gsf_outfile_new_child(GSF_OUTFILE(dir), "dir", FALSE);
    const uint8_t bytes[16] = {1, 2, 3};
    gsf_output_write(stream, sizeof bytes, bytes);
    gsf_output_close(stream);
    g_object_unref(stream);
    gsf_output_close(dir);
    g_object_unref(dir);
    gsf_output_close(GSF_OUTPUT(ole));  // closes the sink too
    g_object_unref(ole);
    g_object_unref(sink);
}

// A fresh folder per test, removed with everything in it.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv-xls-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        // Others may pass through: a test drops its rights to see a read-only folder.
        chmod(m_dir.c_str(), 0755);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
};

}  // namespace xlstest
