// The upgrade package header check and the name-field clean-up over
// arbitrary bytes: whatever the check accepts must describe the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CByteReader.h"
#include "device/CNMEncodeProtocol.h"
#include "device/CUpgradeTask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A non-zero result is taken as the package's part count; zero means the header check refused
    // it and the part walk is skipped.
    uint32_t parts = CUpgradeTask::CheckPackage(data, size);
    if (parts != 0) {
        // The first part starts after the header and one table entry per part: with 3 parts,
        // kHeadLen + 3 * kEntryLen.
        size_t at = CUpgradeTask::kHeadLen + CUpgradeTask::kEntryLen * parts;
        if (at > size || parts > CUpgradeTask::kMaxParts) std::abort();
        CByteReader entries(data + CUpgradeTask::kHeadLen, at - CUpgradeTask::kHeadLen);
        for (uint32_t i = 0; i < parts; ++i) {
            entries.Skip(4);
            uint32_t part = entries.U32();
            entries.Skip(CUpgradeTask::kEntryLen - 8);
            // Comparing with size - at cannot wrap, since at stays at most size; at + part could
            // overflow.
            if (part > size - at) std::abort();
            at += part;
        }
    }

    // Only whole name fields are checked: a remainder shorter than kNameField is left out.
    const size_t fields = size / CNMEncodeProtocol::kNameField;
    if (fields != 0) {
        std::vector<char> names(data, data + fields * CNMEncodeProtocol::kNameField);
        CNMEncodeProtocol::TerminateNameFields(names.data(), fields);
        for (size_t i = 0; i < fields; ++i) {
            if (std::memchr(names.data() + i * CNMEncodeProtocol::kNameField, 0, CNMEncodeProtocol::kNameField) ==
                nullptr)
                std::abort();
        }
    }
    return 0;
}
