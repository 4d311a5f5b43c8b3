#pragma once
// Stands in for the message boxes of a test: records every box the code
// shows and answers it from the answers the test queued. A box nothing
// expects fails the test, naming its text, and takes its default button.
#include <QString>
#include <deque>
#include <vector>

#include "CMsgBox.h"

namespace clientkit {

class CBoxResponder {
public:
    // The next box is answered with `answer` (IDOK, IDYES, IDNO, IDCANCEL).
    void Expect(int answer);
    // The next box must show this text; answered with `answer`.
    void ExpectText(const QString& text, int answer);

    const std::vector<MsgBoxRequest>& Boxes() const { return m_boxes; }
    std::vector<QString> Texts() const;
    size_t Unanswered() const { return m_expected.size(); }
    void Reset();

    int Answer(const MsgBoxRequest& request);

private:
    struct Expected {
        bool bCheckText;
        QString strText;
        int nAnswer;
    };
    std::deque<Expected> m_expected;
    std::vector<MsgBoxRequest> m_boxes;
};

}  // namespace clientkit
