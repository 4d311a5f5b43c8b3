/*
 * Holds a fixed table of the device's configuration blocks, each with a type, a journal name, get
 * and set command codes, a byte size and an index scope. FindCfgBlock looks up one block by either
 * of its commands, and CfgBlocks hands out the whole table to code that walks every block. The
 * table has static storage, so the returned pointers stay valid for the program's life.
 */
#include "SimConfigTable.h"

namespace devsim {

namespace {
// Sizes of the blocks as the devices of this family keep them. The two
// blocks without a client (types 6 and 11) take whatever size is written.
constexpr CfgBlockInfo kBlocks[] = {
    {1, "osd", 0x020F, 0x0211, 98, CfgScope::Channel},
    {2, "privacy-mask", 0x0213, 0x0215, 69, CfgScope::Channel},
    {3, "snapshot", 0x021B, 0x021D, 5, CfgScope::Channel},
    {4, "audio", 0x021F, 0x0221, 20, CfgScope::Device},
    {5, "general", 0x0301, 0x0303, 136, CfgScope::Device},
    {6, "cfg-06", 0x0305, 0x0307, 0, CfgScope::Device},
    {7, "ntp", 0x030D, 0x030F, 154, CfgScope::Device},
    {8, "system-time", 0x0313, 0x0315, 12, CfgScope::Device},
    {9, "time-zone", 0x0317, 0x0319, 4, CfgScope::Device},
    {10, "network", 0x031B, 0x031D, 595, CfgScope::Device},
    {11, "cfg-11", 0x0323, 0x0325, 0, CfgScope::Device},
    {12, "email", 0x0327, 0x0329, 453, CfgScope::Device},
    {13, "auto-maintain", 0x070B, 0x070D, 6, CfgScope::Device},
    {14, "storage", 0x090D, 0x090F, 14, CfgScope::Device},
    {15, "record-schedule", 0x0A0B, 0x0A0D, 462, CfgScope::Channel},
    {16, "snapshot-schedule", 0x0A0F, 0x0A11, 453, CfgScope::Channel},
    {17, "motion-detect", 0x0A13, 0x0A15, 1012, CfgScope::Channel},
    {18, "occlusion", 0x0A17, 0x0A19, 500, CfgScope::Channel},
    {19, "video-loss", 0x0A1B, 0x0A1D, 464, CfgScope::Channel},
    {20, "alarm-in", 0x0A1F, 0x0A21, 542, CfgScope::AlarmIn},
    {21, "exception-in", 0x0A23, 0x0A25, 509, CfgScope::Exception},
    {22, "event-capture", 0x0A27, 0x0A29, 25, CfgScope::Device},
    {23, "alarm-out", 0x0A2B, 0x0A2D, 485, CfgScope::AlarmOut},
    {24, "output-control", 0x0A2F, 0x0A31, 2, CfgScope::Device},
    {25, "one-key-clear", 0x0A33, 0x0A35, 11, CfgScope::Device},
    {26, "one-key-arm", 0x0A37, 0x0A39, 16, CfgScope::Device},
    {27, "video-size", 0x0223, 0, 16, CfgScope::Channel},
    {28, "remote-access", 0x032D, 0x032F, 22, CfgScope::Device},
    {29, "http-port", 0x0331, 0x0333, 4, CfgScope::Device},
};
}  // namespace

const CfgBlockInfo* FindCfgBlock(uint16_t cmd) {
    for (const auto& block : kBlocks) {
        // The non-zero test keeps command code 0 from matching the read-only video-size block; the
        // first matching block in table order wins.
        if (block.wGet == cmd || (block.wSet != 0 && block.wSet == cmd)) return &block;
    }
    return nullptr;
}

// count must point to writable storage; it receives the number of entries, 29.
const CfgBlockInfo* CfgBlocks(size_t* count) {
    *count = sizeof(kBlocks) / sizeof(kBlocks[0]);
    return kBlocks;
}

}  // namespace devsim
