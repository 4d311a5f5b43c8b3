#include "CLangDialog.h"

#include <QTimer>
#include <cstdio>

#include "CLangManager.h"
#include "CModalHook.h"
#include "CtrlId.h"
#include "DebugSink.h"
#include "DialogScreenFit.h"

CLangDialog::CLangDialog(UINT nIDTemplate, QWidget* pParent) : QDialog(pParent), m_nLangID(nIDTemplate) {}

BOOL CLangDialog::OnInitDialog() {
    if (!CLangManager::GetInstance()->TranslateDialog(this, m_nLangID)) {
        char line[1024];
        std::snprintf(line, sizeof(line), "CDialog[this=%p,ID=%u] ResetLanguage return false\n",
                      static_cast<void*>(this), m_nLangID);
        OrvDebugOutput(line);
    }
    return TRUE;
}

void CLangDialog::RunInitOnce() {
    if (m_bInitDone) return;
    m_bInitDone = true;
    OnInitDialog();
}

BOOL CLangDialog::Create() {
    RunInitOnce();
    return TRUE;
}

int CLangDialog::DoModal() {
    m_bEnded = false;
    if (windowType() != Qt::Dialog) setWindowFlags(Qt::Dialog);
    RunInitOnce();
    // A dialog that ended itself while initialising does not run.
    if (m_bEnded) return m_nEndResult;
    CModalHook::Fn hook;
    if (CModalHook::Take(m_nLangID, &hook)) {
        QTimer::singleShot(0, this, [this, hook] { hook(this); });
    } else if (CModalHook::Refuse(this)) {
        return IDCANCEL;
    }
    int result = exec();
    return m_bEnded ? m_nEndResult : (result == QDialog::Rejected ? IDCANCEL : result);
}

void CLangDialog::EndDialog(int nResult) {
    m_bEnded = true;
    m_nEndResult = nResult;
    if (isVisible()) done(nResult);
}

void CLangDialog::OnOK() { EndDialog(IDOK); }

void CLangDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CLangDialog::OnUserMessage(UINT, WPARAM, LPARAM) { return 0; }

QWidget* CLangDialog::GetDlgItem(int nID) const { return FindCtrl(this, nID); }

void CLangDialog::setVisible(bool visible) {
    // Panels and pages live in other windows, popups place themselves, and
    // a full-screen bar (Qt::Window) covers the screen on purpose.
    const bool fit = visible && !isVisible() && windowType() == Qt::Dialog;
    if (fit) FitDialogToScreen(this);
    QDialog::setVisible(visible);
    if (!fit) return;
    // Shown, the window may know its own frame, which neither the fit nor
    // Qt's placement (centred on the parent) knew.
    FitDialogToScreen(this);
    KeepDialogOnScreen(this);
}

void CLangDialog::accept() { OnOK(); }

void CLangDialog::reject() { OnCancel(); }
