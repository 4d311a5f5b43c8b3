/*
 * Every box request goes through ShowRequest, which chooses in order: CLogOnly scopes, which trace
 * the text and return the holding answer; an installed responder; the stderr log mode, which
 * returns the default answer; and finally a modal QMessageBox. Flags follow the MB_ bit layout:
 * the bits under MB_TYPEMASK pick the buttons, MB_ICONMASK the icon, and MB_DEFBUTTON2 the default
 * button. A count of boxes in progress lets callers ask IsOpen.
 */
#include "CMsgBox.h"

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NetGate.h"
#include "CDebugLog.h"
#include "CLangManager.h"
#include "CTextTable.h"
#include "ORV_Net_SDK.h"

namespace {

CMsgBox::Responder& TheResponder() {
    static CMsgBox::Responder responder;
    return responder;
}

// Both counters nest: each open box or CLogOnly scope adds one, so the state holds until the
// outermost one ends.
int g_nOpen = 0;
int g_nLogOnly = 0;

class COpenCount {
public:
    COpenCount() { ++g_nOpen; }
    ~COpenCount() { --g_nOpen; }
    COpenCount(const COpenCount&) = delete;
    COpenCount& operator=(const COpenCount&) = delete;
};

QMessageBox::Icon IconOf(UINT flags) {
    switch (flags & MB_ICONMASK) {
        case MB_ICONERROR: return QMessageBox::Critical;
        case MB_ICONQUESTION: return QMessageBox::Question;
        case MB_ICONWARNING: return QMessageBox::Warning;
        case MB_ICONINFORMATION: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

int RunBox(const MsgBoxRequest& request) {
    bool yesNo = (request.uFlags & MB_TYPEMASK) == MB_YESNO;
    bool okCancel = (request.uFlags & MB_TYPEMASK) == MB_OKCANCEL;
    QMessageBox::StandardButtons buttons = yesNo      ? QMessageBox::Yes | QMessageBox::No
                                           : okCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                      : QMessageBox::Ok;
    QMessageBox box(IconOf(request.uFlags), request.strCaption, request.strText, buttons, request.pParent);
    if (request.uFlags & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    bool second = (request.uFlags & MB_DEFBUTTON2) != 0;
    if (yesNo) box.setDefaultButton(second ? QMessageBox::No : QMessageBox::Yes);
    if (okCancel) box.setDefaultButton(second ? QMessageBox::Cancel : QMessageBox::Ok);
    // Only Yes and Ok map directly. No and Cancel fall through to the holding answer, which gives
    // IDNO and IDCANCEL for those types anyway.
    switch (box.exec()) {
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::Ok: return IDOK;
        // A box closed by other means than its buttons (the program's end)
        // lets nothing go ahead.
        default: return CMsgBox::HoldingAnswer(request.uFlags);
    }
}

}  // namespace

// The answer that lets nothing proceed: No or Cancel where the box offers them, else OK.
int CMsgBox::HoldingAnswer(UINT uFlags) {
    switch (uFlags & MB_TYPEMASK) {
        case MB_YESNO: return IDNO;
        case MB_OKCANCEL: return IDCANCEL;
        default: return IDOK;
    }
}

// The answer of the default button: MB_YESNO | MB_DEFBUTTON2 gives IDNO, and plain MB_YESNO gives
// IDYES.
int CMsgBox::DefaultAnswer(UINT uFlags) {
    bool second = (uFlags & MB_DEFBUTTON2) != 0;
    switch (uFlags & MB_TYPEMASK) {
        case MB_YESNO: return second ? IDNO : IDYES;
        case MB_OKCANCEL: return second ? IDCANCEL : IDOK;
        default: return IDOK;
    }
}

namespace {

int ShowRequest(const MsgBoxRequest& request) {
    const UINT uFlags = request.uFlags;
    if (g_nLogOnly > 0) {
        g_DebugLog.Trace("[WARN]%s (a box not shown on the way out)\n", request.strText.toUtf8().constData());
        return CMsgBox::HoldingAnswer(uFlags);
    }
    // Counted before the responder runs, so IsOpen is true inside a responder, just as during a
    // real box.
    COpenCount open;
    if (TheResponder()) return TheResponder()(request);
    if (CMsgBox::LogMode()) {
        std::fprintf(stderr, "[MSGBOX] %s (flags 0x%x): %s\n", qPrintable(request.strCaption), uFlags,
                     request.strText.toUtf8().constData());
        return CMsgBox::DefaultAnswer(uFlags);
    }
    return RunBox(request);
}

}  // namespace

int CMsgBox::Show(QWidget* pParent, const QString& strText, UINT uFlags) {
    return ShowRequest({pParent, strText, QStringLiteral("Client"), uFlags});
}

int CMsgBox::ShowFramework(const QString& strText, UINT uFlags) {
    return ShowRequest({nullptr, strText, QStringLiteral("ORVClient"), uFlags});
}

int CMsgBox::ShowText(QWidget* pParent, UINT nTextID, UINT uFlags) { return Show(pParent, LangText(nTextID), uFlags); }

// The SDK's last error code is turned into text by the text table and shown as an error box.
int CMsgBox::ShowLastError(QWidget* pParent, UINT uExtraFlags) {
    return ShowError(pParent, NetCall<ORV_Net_LastErrorGet>(), uExtraFlags);
}

int CMsgBox::ShowError(QWidget* pParent, DWORD dwCode, UINT uExtraFlags) {
    return Show(pParent, CTextTable::GetInstance()->ErrorText(dwCode), MB_ICONERROR | uExtraFlags);
}

bool CMsgBox::LogMode() {
    const char* mode = std::getenv("ORV_TEST_MSGBOX");
    return mode != nullptr && std::strcmp(mode, "log") == 0;
}

bool CMsgBox::IsOpen() { return g_nOpen > 0; }

bool CMsgBox::IsLogOnly() { return g_nLogOnly > 0; }

void CMsgBox::SetResponder(Responder responder) { TheResponder() = std::move(responder); }

CMsgBox::CLogOnly::CLogOnly() { ++g_nLogOnly; }

CMsgBox::CLogOnly::~CLogOnly() { --g_nLogOnly; }
