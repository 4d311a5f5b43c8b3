/*
 * Parses the head of one message the RTSP client reads. The first line must be an RTSP/1.x status
 * line or the start of an ANNOUNCE request. The headers are then read line by line (NextLine) up
 * to the first empty line, keeping the first CSeq, Session, Location and Content-Length. A
 * malformed CSeq, Session or Content-Length fails the whole message, while an unusable Location is
 * only dropped.
 */
#include "vod/RtspResponse.h"

#include <string_view>

#include "CByteReader.h"
#include "vod/RtspUrl.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Removes blanks and carriage returns at both ends; a value of only blanks becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Only ASCII letters are folded, so "cseq" matches "CSeq" whatever the locale.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Decimal digits only, at most `limit`.
bool ReadNumber(std::string_view s, uint64_t limit, uint64_t* out) {
    if (s.empty()) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // v is at most limit before each multiply, so the limits used here (up to UINT32_MAX)
        // cannot wrap; "1048577" against 1 MiB fails at its last digit.
        if (v > limit) return false;
    }
    *out = v;
    return true;
}

// The next line of the head without its line end; false at the end.
bool NextLine(CByteReader& reader, const char* base, std::string_view* line) {
    if (reader.Remaining() == 0) return false;
    const size_t start = reader.Position();
    // end stays before the line feed; a line without one ends at the end of the text. "CSeq:
    // 2\r\n" gives "CSeq: 2" once the carriage return is removed below.
    size_t end = start;
    while (reader.Remaining() > 0) {
        if (reader.U8() == '\n') break;
        end = reader.Position();
    }
    *line = std::string_view(base + start, end - start);
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    return true;
}

bool ParseStatusLine(std::string_view line, RtspResponse* out) {
    constexpr std::string_view kProtocol = "RTSP/1.";
    // Only the "RTSP/1." prefix is checked. The code follows the first space: "RTSP/1.0 200 OK"
    // gives 200, while a code below 100 or one followed by a non-blank, such as "2000", fails.
    if (line.substr(0, kProtocol.size()) != kProtocol) return false;
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    std::string_view rest = line.substr(blank);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    const std::string_view code = rest.substr(0, 3);
    uint64_t status = 0;
    if (code.size() != 3 || !ReadNumber(code, 999, &status) || status < 100) return false;
    if (rest.size() > 3 && !IsBlank(rest[3])) return false;
    out->iStatus = static_cast<int>(status);
    return true;
}

bool ReadSession(std::string_view value, std::string* out) {
    // Parameters after ";" are cut off, so "ABC123;timeout=60" keeps "ABC123". An empty token, one
    // over 255 characters, or one with a space or control character fails.
    value = Trim(value.substr(0, value.find(';')));
    if (value.empty() || value.size() > RtspResponse::kMaxText || !IsRequestSafe(value)) return false;
    out->assign(value);
    return true;
}

void ReadLocation(std::string_view value, std::string* out) {
    size_t end = 0;
    while (end < value.size() && !IsBlank(value[end])) ++end;
    // The value ends at the first blank; a Location that is too long or unsafe leaves the field
    // empty without failing the message.
    value = value.substr(0, end);
    if (value.size() > RtspResponse::kMaxText || !IsRequestSafe(value)) return;
    out->assign(value);
}

}  // namespace

bool ParseRtspResponse(const char* head, size_t len, RtspResponse* out) {
    if (head == nullptr || out == nullptr) return false;
    *out = RtspResponse{};
    CByteReader reader(head, len);
    std::string_view line;
    if (!NextLine(reader, head, &line)) return false;
    // An ANNOUNCE needs no status line and no CSeq, but its headers are still read.
    const bool announce = line.substr(0, 9) == "ANNOUNCE ";
    if (!announce && !ParseStatusLine(line, out)) return false;
    bool haveCSeq = false, haveSession = false, haveLocation = false, haveLength = false;
    // Lines without a colon are skipped; the head ends at the first empty line or the end of the
    // text.
    while (NextLine(reader, head, &line) && !line.empty()) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        // A repeated header is ignored, so the first occurrence wins even when a later one would
        // fail.
        if (SameName(name, "CSeq") && !haveCSeq) {
            uint64_t cseq = 0;
            if (!ReadNumber(value, UINT32_MAX, &cseq)) return false;
            out->dwCSeq = static_cast<uint32_t>(cseq);
            haveCSeq = true;
        } else if (SameName(name, "Session") && !haveSession) {
            if (!ReadSession(value, &out->strSession)) return false;
            haveSession = true;
        } else if (SameName(name, "Location") && !haveLocation) {
            ReadLocation(value, &out->strLocation);
            haveLocation = true;
        } else if (SameName(name, "Content-Length") && !haveLength) {
            if (!ReadNumber(value, RtspResponse::kMaxBody, &out->qwContentLength)) return false;
            haveLength = true;
        }
    }
    if (announce) {
        out->dwKind = RtspResponse::kAnnounce;
        return true;
    }
    if (!haveCSeq) return false;
    // Location is kept only for the redirect statuses 301 to 303.
    if (out->iStatus < 301 || out->iStatus > 303) out->strLocation.clear();
    out->dwKind = RtspResponse::kResponse;
    return true;
}
