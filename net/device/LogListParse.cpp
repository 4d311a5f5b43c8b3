#include "device/LogListParse.h"

#include <cstring>

#include "CByteReader.h"
#include "CDebugLog.h"

bool ParseLogList(std::vector<QVMX_Log_t>* out, const uint8_t* data, int len) {
    if (out == nullptr || data == nullptr || len <= 0) return false;
    CByteReader r(data, static_cast<size_t>(len));
    // Every entry is at least 85 bytes: an entry with an empty text at the
    // very end of the data is a whole entry too.
    while (r.Remaining() >= kLogEntryMinLen) {
        QVMX_Log_t entry{};
        r.Bytes(&entry, kLogFixedLen);
        uint32_t textLen = r.U32();
        if (textLen >= sizeof(entry.szContent)) {
            g_DebugLog.Trace("[ERROR]ParseLogList() logLen=%d is error\n", static_cast<int>(textLen));
            break;
        }
        if (textLen > r.Remaining()) {
            g_DebugLog.Trace("[ERROR]ParseLogList() logLen=%d runs past the packet\n", static_cast<int>(textLen));
            break;
        }
        r.Bytes(entry.szContent, textLen);
        out->push_back(entry);
    }
    return true;
}
