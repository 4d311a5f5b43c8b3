#pragma once
// The OLE2 compound file that holds a workbook's streams, read and written
// through libgsf, entirely in memory. Only the root level is of interest:
// a workbook keeps its cells in one stream there, and anything stored in a
// sub-storage (macros, embedded objects) is reported as such, unread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Ole2Entry {
    std::string name;
    bool bStorage = false;      // a folder of further entries; data stays empty
    std::vector<uint8_t> data;  // a stream's bytes
};

class COle2Container {
public:
    enum class Result { Ok, NotContainer, Damaged };

    // The root entries of the container in `file`.
    static Result Read(const uint8_t* file, size_t size, std::vector<Ole2Entry>& entries);
    // A new container holding `streams` at its root, in their order.
    static bool Write(const std::vector<Ole2Entry>& streams, std::vector<uint8_t>& file);
};
