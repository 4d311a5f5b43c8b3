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
    // Whether the request names a channel or index that a device's answer
    // may repeat. Whether it does is learned command by command from the
    // answers (COwedAnswers); where it does, the answer pairs with a
    // request of its channel or index.
    static bool AnswerNamesChannel(uint8_t reqClass, uint8_t reqSub);

private:
    static bool IsConfigBlock(uint16_t request);

    std::map<uint16_t, uint16_t> m_pairs;
};
