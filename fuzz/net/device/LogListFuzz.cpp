// Parses arbitrary bytes as the data of one device-log search packet.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "device/LogListParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) size = 4096;
    // A copy of exactly `size` bytes, so that any read beyond it is caught.
    std::vector<uint8_t> packet(data, data + size);
    std::vector<QVMX_Log_t> out;
    ParseLogList(&out, packet.data(), static_cast<int>(packet.size()));
    for (const auto& entry : out)
        if (strnlen(entry.szContent, sizeof(entry.szContent)) == sizeof(entry.szContent)) __builtin_trap();
    return 0;
}
