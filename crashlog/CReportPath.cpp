#include "CReportPath.h"

#include <cstring>

namespace {

constexpr char kExt[] = "RPT";
constexpr size_t kMinExtLen = 3;

}  // namespace

bool CReportPath::Build(const char* programPath, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return false;
    out[0] = '\0';
    if (programPath == nullptr || programPath[0] == '\0') return false;

    const size_t len = strlen(programPath);
    const char* slash = strrchr(programPath, '/');
    const char* name = slash != nullptr ? slash + 1 : programPath;
    const char* dot = strrchr(name, '.');
    if (dot == name) dot = nullptr;  // ".name" is a hidden file, not an extension

    // Length of the kept stem, including the "." that the extension follows.
    size_t stem = len;
    bool replace = dot != nullptr && strlen(dot + 1) >= kMinExtLen;
    if (replace) {
        stem = static_cast<size_t>(dot - programPath) + 1;
        // program.RPT would name itself: append instead.
        if (strcmp(dot + 1, kExt) == 0) replace = false, stem = len;
    }
    const size_t need = stem + (replace ? 0 : 1) + sizeof(kExt);
    if (need > outSize) return false;

    memcpy(out, programPath, stem);
    size_t pos = stem;
    if (!replace) out[pos++] = '.';
    memcpy(out + pos, kExt, sizeof(kExt));
    return true;
}
