#pragma once
// Which answer belongs to which request: every request of the protocol has
// an odd sub-command and its answer is the next number. One instance per
// device session; filled by the constructor and read-only afterwards, so it
// needs no lock.
#include <cstdint>
#include <map>

class CCmdPairMap {
public:
    CCmdPairMap();
    virtual ~CCmdPairMap() = default;

    bool IsAnswer(uint8_t reqClass, uint8_t reqSub, uint8_t ansClass, uint8_t ansSub) const;
    // Whether the answer of the request names the request's channel, as
    // the answers of the stream commands do (start, stop, key frame, audio,
    // playback control): such an answer pairs only with a request of its
    // channel.
    static bool AnswerNamesChannel(uint8_t reqClass, uint8_t reqSub);

private:
    std::map<uint16_t, uint16_t> m_pairs;
};
