#pragma once
// What the RTSP client keeps of one message from the server: the head of a
// response (status line and headers) or the fact that the server sent a
// request of its own (ANNOUNCE). Header names match without regard to case
// and only at the start of a line; the first occurrence of a header counts.
#include <cstddef>
#include <cstdint>
#include <string>

struct RtspResponse {
    static constexpr uint32_t kResponse = 50;  // RTSP_EX_RESPONSE
    static constexpr uint32_t kAnnounce = 7;   // a request ANNOUNCE from the server
    static constexpr size_t kMaxText = 255;
    static constexpr uint64_t kMaxBody = 1024 * 1024;

    uint32_t dwKind = 0;
    int iStatus = 0;
    uint32_t dwCSeq = 0;
    // The Session token as the server sent it, up to ";"; empty when the
    // response has none.
    std::string strSession;
    // Statuses 301 to 303: the Location up to the first white space; empty
    // when it is missing, longer than 255 characters or holds a control
    // character.
    std::string strLocation;
    uint64_t qwContentLength = 0;  // body bytes that follow the head
};

// The head of one message, up to (and possibly including) its empty line.
// False when it is neither a response with a status and a CSeq nor an
// ANNOUNCE, or when a header it needs cannot be read (a Session token of
// other than visible characters, a Content-Length above 1 MiB).
bool ParseRtspResponse(const char* head, size_t len, RtspResponse* out);
