#pragma once
// The one way the client shows a message box: caption "Client", buttons and
// icon from the MB_ flags; result IDOK, IDYES, IDNO or IDCANCEL.
//
// Tests install a responder that sees each box instead of a window and
// answers it (none while a CLogOnly scope lives). Runs of the program in
// tests set ORV_TEST_MSGBOX=log: each box goes to stderr as a line and
// takes its default button. GUI thread.
#include <QString>
#include <functional>

#include "WinTypes.h"

class QWidget;

struct MsgBoxRequest {
    QWidget* pParent = nullptr;
    QString strText;
    QString strCaption;
    UINT uFlags = 0;
};

class CMsgBox {
public:
    using Responder = std::function<int(const MsgBoxRequest&)>;

    static int Show(QWidget* pParent, const QString& strText, UINT uFlags = MB_OK);
    // The framework's own box (the refused second copy): the program's
    // name as caption.
    static int ShowFramework(const QString& strText, UINT uFlags = MB_OK);
    // The text of a string id of the selected language.
    static int ShowText(QWidget* pParent, UINT nTextID, UINT uFlags = MB_OK);
    // The error box of a failed library call: the text of the calling
    // thread's last error, error icon.
    static int ShowLastError(QWidget* pParent, UINT uExtraFlags = 0);
    // The same for an error code kept from another thread's call.
    static int ShowError(QWidget* pParent, DWORD dwCode, UINT uExtraFlags = 0);
    // True while a box is showing (the bars ask before opening another).
    static bool IsOpen();
    // True while a CLogOnly scope lives: what would be said goes to the log.
    static bool IsLogOnly();

    // While one lives, a box is not shown but logged ("[WARN]" and its
    // text) and takes the answer that lets nothing go ahead (No, Cancel):
    // the way out, where no one can answer (the window hidden or its
    // display gone, a signal). Nests.
    class CLogOnly {
    public:
        CLogOnly();
        ~CLogOnly();
        CLogOnly(const CLogOnly&) = delete;
        CLogOnly& operator=(const CLogOnly&) = delete;
    };

    static void SetResponder(Responder responder);
    // The answer of the default button: the first, or the second with
    // MB_DEFBUTTON2.
    static int DefaultAnswer(UINT uFlags);
    // The answer that lets nothing go ahead: No, Cancel, else OK.
    static int HoldingAnswer(UINT uFlags);
    // ORV_TEST_MSGBOX=log: boxes, file dialogs and folder openings of a
    // program run in tests are written to stderr instead of shown.
    static bool LogMode();
};
