/*
 * Loads a workbook file into a CXlsBook in two passes over its Workbook stream. ReadFile bounds
 * and reads the file; ReadBytes opens the compound container, sorts its entries into the workbook
 * stream, kept streams, ignored ones and refusals, and lets CBiffScan walk the records. ReadCells
 * then wraps the scan's reader copy in a new container inside a memory file, opens it with
 * libfreexl and asks it for each cell the scan found. ConvertCell accepts a value only when
 * libfreexl's type agrees with the record kind the scan saw.
 */
#include "CXlsReader.h"

#include <fcntl.h>
#include <freexl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "BiffIds.h"
#include "CBiffScan.h"
#include "COle2Container.h"
#include "CUniqueFd.h"

namespace {

// Larger than any workbook of two full sheets of text; keeps the copies the
// reader makes in memory bounded.
constexpr size_t kMaxFileSize = size_t{256} << 20;

// Reports errno of the call that just failed, so it must be called before anything else can change
// errno.
std::string SystemError(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno) + "\n";
}

bool IsName(const std::string& name, const char* wanted) {
    // The lengths match first, so std::equal never reads past wanted; | 0x20 folds ASCII letters
    // to lower case.
    return name.size() == std::strlen(wanted) &&
           std::equal(name.begin(), name.end(), wanted, [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

struct FreeXlClose {
    // unique_ptr calls this only for a non-null handle.
    void operator()(const void* handle) const { freexl_close(handle); }
};
using FreeXlHandle = std::unique_ptr<const void, FreeXlClose>;

// libfreexl reads only from a path: the reader's copy goes to a file that
// lives in memory and goes with its descriptor.
bool OpenCopy(const std::vector<uint8_t>& container, CUniqueFd& fd, FreeXlHandle& handle) {
    // MFD_CLOEXEC keeps the descriptor out of any child process.
    fd = CUniqueFd(memfd_create("orv-xls", MFD_CLOEXEC));
    if (!fd.Valid()) return false;
    size_t done = 0;
    while (done < container.size()) {
        const ssize_t n = write(fd.Get(), container.data() + done, container.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure so the loop cannot spin forever.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    // The /proc path lets libfreexl open the memory file by name; it stays valid only while fd is
    // open.
    const std::string path = "/proc/self/fd/" + std::to_string(fd.Get());
    const void* raw = nullptr;
    const int rc = freexl_open(path.c_str(), &raw);
    // Taken even when rc fails, so a partly opened handle is still closed.
    handle.reset(raw);
    return rc == FREEXL_OK;
}

bool ConvertCell(const BiffCell& cell, const FreeXL_CellValue& value, const CBiffScan& scan, XlsCell& out) {
    out.row = cell.row;
    out.col = cell.col;
    // Every case returns whether the scan's record kind matches libfreexl's type; a mismatch fails
    // the whole read.
    const bool number = cell.source == BiffCell::Source::Number;
    switch (value.type) {
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE:
        out.kind = XlsCellKind::Number;
        out.number = value.type == FREEXL_CELL_INT ? value.value.int_value : value.value.double_value;
        out.text = CXlsReader::NumberText(out.number);
        return number;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        out.kind = value.type == FREEXL_CELL_DATE       ? XlsCellKind::Date
                   : value.type == FREEXL_CELL_DATETIME ? XlsCellKind::DateTime
                                                        : XlsCellKind::Time;
        // The value as stored, in the 1900 date system that the writer uses.
        out.number = cell.value + (scan.Date1904() && out.kind != XlsCellKind::Time ? BiffId::k1904Offset : 0);
        // The date text as libfreexl formats it; a null text becomes empty and the cell is later
        // dropped.
        out.text = value.value.text_value != nullptr ? value.value.text_value : "";
        return number;
    case FREEXL_CELL_TEXT:
        out.kind = XlsCellKind::Text;
        out.text = value.value.text_value != nullptr ? value.value.text_value : "";
        return cell.source == BiffCell::Source::Label;
    case FREEXL_CELL_SST_TEXT:
        // The copy's table holds placeholders; the text is the walk's.
        out.kind = XlsCellKind::Text;
        out.text = scan.SharedStrings()[cell.sst];
        return cell.source == BiffCell::Source::Shared;
    // Any other type, such as a blank cell, fails the read.
    default:
        return false;
    }
}

bool ReadCells(const CBiffScan& scan, CXlsBook& book, std::string& error) {
    std::vector<uint8_t> container;
    // fd is declared before handle, so handle is destroyed first and libfreexl closes before the
    // memory file does.
    CUniqueFd fd;
    FreeXlHandle handle;
    const char* damaged = "The workbook is damaged and cannot be read\n";
    // The scan's reader copy becomes the only stream, named Workbook, of a new container.
    if (!COle2Container::Write({{"Workbook", false, scan.ReaderCopy()}}, container) || !OpenCopy(container, fd, handle)) {
        error = damaged;
        return false;
    }
    unsigned int count = 0;
    // Cells are looked up by the scanned sheet's index, so both must count the same sheets.
    if (freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count != scan.Sheets().size()) {
        error = damaged;
        return false;
    }
    for (unsigned short i = 0; i < count; ++i) {
        const BiffSheet& scanned = scan.Sheets()[i];
        XlsSheet sheet;
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle.get(), i, &name) != FREEXL_OK || name == nullptr ||
            freexl_select_active_worksheet(handle.get(), i) != FREEXL_OK) {
            error = damaged;
            return false;
        }
        sheet.name = name;
        sheet.visibility = scanned.visibility;
        for (const BiffCell& cell : scanned.cells) {
            FreeXL_CellValue value{};
            XlsCell out;
            if (freexl_get_cell_value(handle.get(), cell.row, cell.col, &value) != FREEXL_OK ||
                !ConvertCell(cell, value, scan, out)) {
                error = "Error reading row\n";
                return false;
            }
            // Cells with empty text are dropped, keeping XlsSheet free of empty cells.
            if (!out.text.empty()) sheet.cells.push_back(std::move(out));
        }
        // Sorted by row, then column, the order XlsSheet promises.
        std::sort(sheet.cells.begin(), sheet.cells.end(),
                  [](const XlsCell& a, const XlsCell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
        book.sheets.push_back(std::move(sheet));
    }
    return true;
}

}  // namespace

std::string CXlsReader::NumberText(double value) {
    char buf[64];
    // Without a format, to_chars gives the shortest text that reads back exactly: 0.1 gives "0.1",
    // 1e21 gives "1e+21".
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

CXlsReader::Result CXlsReader::ReadFile(const std::string& path, CXlsBook& book, std::string& error) {
    // Non-blocking, so that a FIFO put in the file's place cannot hang the open.
    CUniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.Valid()) {
        // Only a missing file counts as Missing; every other failure is Failed with a message.
        if (errno == ENOENT) return Result::Missing;
        error = SystemError("Cannot open", path);
        return Result::Failed;
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) {
        error = SystemError("Cannot open", path);
        return Result::Failed;
    }
    // Directories, devices and FIFOs are refused.
    if (!S_ISREG(st.st_mode)) {
        error = path + " is not a file\n";
        return Result::Failed;
    }
    // Checked before the buffer is sized, so a huge file never allocates.
    if (static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
        error = CBiffScan::Describe(CBiffScan::Result::TooLarge);
        return Result::Failed;
    }
    std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = read(fd.Get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = SystemError("Cannot read", path);
            return Result::Failed;
        }
        // A file that shrank while being read ends early; resize keeps only the bytes read.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    data.resize(done);
    return ReadBytes(data.data(), data.size(), book, error) ? Result::Ok : Result::Failed;
}

bool CXlsReader::ReadBytes(const uint8_t* data, size_t size, CXlsBook& book, std::string& error) {
    // Starts from an empty book so nothing from an earlier call remains.
    book = CXlsBook();
    std::vector<Ole2Entry> entries;
    switch (COle2Container::Read(data, size, entries)) {
    case COle2Container::Result::NotContainer:
        error = CBiffScan::Describe(CBiffScan::Result::NotWorkbook);
        return false;
    case COle2Container::Result::Damaged:
        error = CBiffScan::Describe(CBiffScan::Result::Damaged);
        return false;
    case COle2Container::Result::Ok:
        break;
    }
    const Ole2Entry* workbook = nullptr;
    CBiffScan::Result refusal = CBiffScan::Result::Ok;
    for (Ole2Entry& entry : entries) {
        const bool stream = !entry.bStorage;
        // Only the first workbook stream is taken; a second one falls through to OtherContent.
        if (stream && (IsName(entry.name, "Workbook") || IsName(entry.name, "Book")) && workbook == nullptr) {
            workbook = &entry;
        } else if (stream && (entry.name == "\005SummaryInformation" || entry.name == "\005DocumentSummaryInformation")) {
            book.keptStreams.push_back(std::move(entry));
        } else if (stream && entry.name == "\001CompObj") {
            // Names the format of the file; the new file needs none.
        } else if (IsName(entry.name, "_VBA_PROJECT_CUR") || IsName(entry.name, "_VBA_PROJECT")) {
            // Macros overrides an earlier OtherContent, while OtherContent never overrides Macros.
            refusal = CBiffScan::Result::Macros;
        } else if (refusal == CBiffScan::Result::Ok) {
            refusal = CBiffScan::Result::OtherContent;
        }
    }
    // A missing workbook stream overrides any other refusal.
    if (workbook == nullptr) refusal = CBiffScan::Result::NotWorkbook;
    CBiffScan scan;
    // Scans only when nothing was refused, so workbook is not null here.
    if (refusal == CBiffScan::Result::Ok) refusal = scan.Scan({workbook->data.data(), workbook->data.size()});
    if (refusal != CBiffScan::Result::Ok) {
        error = CBiffScan::Describe(refusal);
        return false;
    }
    return ReadCells(scan, book, error);
}
