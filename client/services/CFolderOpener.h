#pragma once
// Shows a folder in the desktop's file manager (after a recording or a
// snapshot was saved there). Tests install a responder instead; with
// ORV_TEST_MSGBOX=log the request goes to stderr. GUI thread.
#include <QString>
#include <functional>

class CFolderOpener {
public:
    using Responder = std::function<bool(const QString&)>;

    static bool Open(const QString& strFolder);
    static void SetResponder(Responder responder);
};
