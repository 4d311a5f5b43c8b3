#pragma once
// The device's configuration blocks: which command pair reads and writes
// each, how large it is and what its index counts.
#include <cstddef>
#include <cstdint>

namespace devsim {

enum class CfgScope {
    Device,     // one block; the index is ignored
    Channel,    // one per video channel
    AlarmIn,    // one per alarm input
    AlarmOut,   // one per alarm output
    Exception,  // one per exception type 0-4
};

// The block of the device's date and time: its clock.
constexpr uint16_t kCfgSystemTimeGet = 0x0313;

struct CfgBlockInfo {
    int iType;
    const char* pszName;  // for people reading a journal
    uint16_t wGet;
    uint16_t wSet;      // 0 = read only
    size_t size;        // 0 = any size the client gives
    CfgScope eScope;
};

// Null when cmd is neither the get nor the set command of a block.
const CfgBlockInfo* FindCfgBlock(uint16_t cmd);
const CfgBlockInfo* CfgBlocks(size_t* count);

}  // namespace devsim
