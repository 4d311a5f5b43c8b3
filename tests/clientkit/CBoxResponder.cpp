/*
 * Queues answers for message boxes and hands them out in order as CMsgBox's responder calls
 * Answer. Each box is recorded before it is answered, so Boxes and Texts list unexpected boxes
 * too.
 */
#include "CBoxResponder.h"

#include <gtest/gtest.h>

namespace clientkit {

void CBoxResponder::Expect(int answer) { m_expected.push_back({false, {}, answer}); }

void CBoxResponder::ExpectText(const QString& text, int answer) { m_expected.push_back({true, text, answer}); }

std::vector<QString> CBoxResponder::Texts() const {
    std::vector<QString> texts;
    for (const MsgBoxRequest& box : m_boxes) texts.push_back(box.strText);
    return texts;
}

void CBoxResponder::Reset() {
    m_expected.clear();
    m_boxes.clear();
}

// A box with nothing queued fails the test and gets CMsgBox's default for its flags. A text that
// does not match also fails the test, but the queued answer is still returned.
int CBoxResponder::Answer(const MsgBoxRequest& request) {
    m_boxes.push_back(request);
    if (m_expected.empty()) {
        ADD_FAILURE() << "unexpected message box: \"" << request.strText.toStdString() << "\"";
        return CMsgBox::DefaultAnswer(request.uFlags);
    }
    Expected next = m_expected.front();
    m_expected.pop_front();
    if (next.bCheckText) {
        EXPECT_EQ(next.strText.toStdString(), request.strText.toStdString()) << "message box text";
    }
    return next.nAnswer;
}

}  // namespace clientkit
