#pragma once
// The encoded loops of every picture a stream has needed in this process,
// shared by all simulators: each distinct picture is encoded once, by the
// first stream that asks; streams that ask meanwhile wait for that encoding
// instead of repeating it. Thread-safe. Holds at most kMaxClips loops; the
// oldest are dropped beyond that (streams keep what they hold).
#include <memory>
#include <mutex>
#include <vector>

#include "SimStreamTypes.h"

namespace devsim {

class CSimClipCache {
public:
    static constexpr size_t kMaxClips = 64;

    // Null when the picture cannot be encoded.
    static std::shared_ptr<const SimMediaClip> Get(const SimPicture& picture);

private:
    struct Entry {
        SimPicture picture;
        std::once_flag once;
        std::shared_ptr<const SimMediaClip> clip;
    };
    static std::shared_ptr<Entry> FindOrAdd(const SimPicture& picture);

    static std::mutex s_lock;  // guards s_entries
    static std::vector<std::shared_ptr<Entry>> s_entries;
};

}  // namespace devsim
