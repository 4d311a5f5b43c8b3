#pragma once
// A window that records the private messages it receives, to stand in a
// window-registry slot (the main panel's, say) while a test watches what
// the code sends there.
#include <vector>

#include "CLangDialog.h"

namespace clientkit {

class CMessageProbe : public CLangDialog {
public:
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };

    explicit CMessageProbe(QWidget* parent = nullptr) : CLangDialog(0, parent) {}

    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        m_messages.push_back({msg, wParam, lParam});
        return m_result;
    }

    const std::vector<Message>& Messages() const { return m_messages; }
    size_t Count(UINT msg) const {
        size_t n = 0;
        for (const Message& m : m_messages) n += m.msg == msg ? 1 : 0;
        return n;
    }
    void SetResult(LRESULT result) { m_result = result; }

private:
    std::vector<Message> m_messages;
    LRESULT m_result = 1;
};

}  // namespace clientkit
