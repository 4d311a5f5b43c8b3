#pragma once
// Taking a script from a list, the same for command and stream scripts: the
// first that matches and has times left (iTimes -1 never runs out) is used
// and counted down; one whose count reaches 0 leaves the list.
#include <optional>
#include <vector>

namespace devsim {

template <class Script, class Match>
std::optional<Script> TakeScript(std::vector<Script>& scripts, Match match) {
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
        if (it->iTimes == 0 || !match(*it)) continue;
        Script script = *it;
        if (it->iTimes > 0 && --it->iTimes == 0) scripts.erase(it);
        return script;
    }
    return std::nullopt;
}

}  // namespace devsim
