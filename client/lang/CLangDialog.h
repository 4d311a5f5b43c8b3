#pragma once
// Base of every dialog, panel and page of the client. A CLangDialog is a
// QDialog whose controls are built in C++ by the derived class's
// constructor (each translatable control carrying its template control id,
// CtrlId.h) and whose texts come from the language store when it
// initialises (OnInitDialog).
//
// Two ways to run one:
// - Modal: DoModal runs OnInitDialog once, then the event loop. Enter
//   presses the default button, Esc or the close box cancel (OnCancel), as
//   in the original. Results: IDOK, IDCANCEL, or the code of EndDialog.
// - Embedded (panels and pages, window type Qt::Widget): the constructor
//   builds the controls and Create runs OnInitDialog; showing and placing
//   the window is the owner's business.
// Private messages arrive at OnUserMessage (MessageDelivery.h).
#include <QDialog>

#include "MessageDelivery.h"
#include "WinTypes.h"

class CLangDialog : public QDialog, public CUserMessageTarget {
    Q_OBJECT

public:
    CLangDialog(UINT nIDTemplate, QWidget* pParent);
    ~CLangDialog() override = default;

    int DoModal();
    BOOL Create();
    void EndDialog(int nResult);

    // Translates the caption and controls of template m_nLangID; a template
    // the language file lacks keeps the constructor's texts. TRUE.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Panels and configuration pages swallow Enter and Esc in all their
    // controls, so that neither closes them.
    virtual bool SwallowsEnterEsc() const { return false; }

    // A dialog window about to show is fitted to its screen first
    // (DialogScreenFit.h).
    void setVisible(bool visible) override;

    UINT GetTemplateId() const { return m_nLangID; }
    bool IsInitialised() const { return m_bInitDone; }
    // The dialog's own control of that id (not one of a nested dialog).
    QWidget* GetDlgItem(int nID) const;

protected:
    // Qt's accept and reject (default button, Esc, close box) are the
    // original's OK and Cancel commands.
    void accept() override;
    void reject() override;

    const UINT m_nLangID;

private:
    void RunInitOnce();

    bool m_bInitDone = false;
    bool m_bEnded = false;
    int m_nEndResult = IDCANCEL;
};
