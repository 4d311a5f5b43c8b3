/*
 * Hands out one shared encoded clip per distinct picture from a process-wide list. FindOrAdd finds
 * or creates the picture's entry under the list lock, and Get encodes outside that lock through
 * the entry's once flag, so callers of one picture wait for a single encoding.
 */
#include "CSimClipCache.h"

#include <algorithm>

#include "CSimMediaEncoder.h"

namespace devsim {

std::mutex CSimClipCache::s_lock;
std::vector<std::shared_ptr<CSimClipCache::Entry>> CSimClipCache::s_entries;

std::shared_ptr<CSimClipCache::Entry> CSimClipCache::FindOrAdd(const SimPicture& picture) {
    std::lock_guard<std::mutex> guard(s_lock);
    auto it = std::find_if(s_entries.begin(), s_entries.end(), [&](const auto& e) { return e->picture == picture; });
    if (it != s_entries.end()) return *it;
    // At the limit the front entry, the earliest added, is dropped; entries found again are not
    // moved, and holders keep their shared_ptr.
    if (s_entries.size() >= kMaxClips) s_entries.erase(s_entries.begin());
    auto entry = std::make_shared<Entry>();
    entry->picture = picture;
    s_entries.push_back(entry);
    return entry;
}

std::shared_ptr<const SimMediaClip> CSimClipCache::Get(const SimPicture& picture) {
    std::shared_ptr<Entry> entry = FindOrAdd(picture);
    // Encoding runs outside the list lock: other pictures are served meanwhile.
    std::call_once(entry->once, [&] { entry->clip = CSimMediaEncoder::Encode(picture); });
    return entry->clip;
}

}  // namespace devsim
