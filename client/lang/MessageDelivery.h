#pragma once
// Delivery of the client's private messages (UserMessages.h). A window that
// takes them derives from CUserMessageTarget (every CLangDialog does; a test
// probe overrides OnUserMessage). GUI thread only.
//
// Sent: SendUserMessage calls the receiver's OnUserMessage at once and
// returns its result; a null receiver, or one that takes no messages,
// gives 0.
// Posted: PostUserMessage queues the same call on the GUI thread with the
// receiver as its context; when the receiver is destroyed first the call is
// dropped.
#include "WinTypes.h"

class QObject;

class CUserMessageTarget {
public:
    virtual ~CUserMessageTarget() = default;
    virtual LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

LRESULT SendUserMessage(QObject* receiver, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
void PostUserMessage(QObject* receiver, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
