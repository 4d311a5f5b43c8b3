#pragma once
// The device's answer to a stream start that did not wait for it (block 0):
// one framed, encrypted protocol message that the device sends on the
// stream's own connection ahead of the media. The receive thread feeds the
// stream's first bytes through here until the answer is whole; what follows
// it is media.
//
// Used by the receive thread alone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/CCryptSocket.h"

class CStartAnswer {
public:
    enum class Step {
        More,      // all of the bytes belong to the answer, which is not whole yet
        Answered,  // the answer is whole: Result() holds its result
        None,      // what came is no answer: Held() and the rest are media
    };

    // crypt: the session's framing; cls, sub: the start request's command.
    CStartAnswer(std::unique_ptr<CCryptSocket> crypt, uint8_t cls, uint8_t sub);

    // Takes the answer's bytes from the front of data; *used says how many
    // it took.
    Step Feed(const uint8_t* data, size_t len, size_t* used);
    uint32_t Result() const { return m_dwResult; }
    // After None: the bytes taken by earlier calls, which were media.
    const std::vector<uint8_t>& Held() const { return m_frame; }

private:
    // The whole frame in m_frame: opened and checked.
    Step Open();

    std::unique_ptr<CCryptSocket> m_crypt;
    const uint8_t m_byClass;
    const uint8_t m_bySub;
    std::vector<uint8_t> m_frame;  // the frame so far, head included
    size_t m_frameLen = 0;         // the whole frame's length, once the head is in
    uint32_t m_dwResult = 0;
};
