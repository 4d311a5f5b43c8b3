#pragma once
// Replaces a file so that it holds either its old bytes or all of the new
// ones, never a part: the new bytes go to a temporary file in the same
// folder, are flushed to the disk and renamed over the old file, whose
// permission bits they keep. On any failure the temporary file is removed
// and the old file is left as it was.
#include <cstdint>
#include <string>
#include <vector>

class CAtomicFile {
public:
    static bool Replace(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
};
