/*
 * Creates dialog controls as children of the given parent, so the parent owns them. Each gets an
 * id through SetCtrlId and geometry from DluRect in dialog units, and is returned for further
 * setup. The OK and Cancel helpers connect clicks to the dialog's OnOK and OnCancel.
 */
#include "DialogControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CGbkValidator.h"
#include "CLangDialog.h"
#include "CtrlId.h"
#include "DialogUnits.h"

void PlaceCtrl(QWidget* pCtrl, int nID, int x, int y, int cx, int cy) {
    SetCtrlId(pCtrl, nID);
    pCtrl->setGeometry(DluRect(x, y, cx, cy));
}

QLabel* AddStatic(QWidget* pParent, int nID, const QString& strText, int x, int y, int cx, int cy) {
    auto* label = new QLabel(strText, pParent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PlaceCtrl(label, nID, x, y, cx, cy);
    return label;
}

QLineEdit* AddEdit(QWidget* pParent, int nID, int x, int y, int cx, int cy, int nMaxBytes) {
    auto* edit = new QLineEdit(pParent);
    // A limit of 0 or less sets no validator. The validator is parented to the edit and goes with
    // it.
    if (nMaxBytes > 0) edit->setValidator(new CGbkValidator(nMaxBytes, edit));
    PlaceCtrl(edit, nID, x, y, cx, cy);
    return edit;
}

QLineEdit* AddReadOnlyEdit(QWidget* pParent, int nID, int x, int y, int cx, int cy) {
    QLineEdit* edit = AddEdit(pParent, nID, x, y, cx, cy);
    edit->setReadOnly(true);
    // Its text can be selected and copied with the mouse; Tab passes it by.
    edit->setFocusPolicy(Qt::ClickFocus);
    QPalette pal = edit->palette();
    // The base colour takes the window colour, so the read-only field does not look editable.
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    edit->setPalette(pal);
    return edit;
}

QPushButton* AddButton(QWidget* pParent, int nID, const QString& strText, int x, int y, int cx, int cy) {
    auto* button = new QPushButton(strText, pParent);
    // Without auto-default, Enter does not press a button just because it has the focus; only the
    // one made default by AddOkButton answers it.
    button->setAutoDefault(false);
    PlaceCtrl(button, nID, x, y, cx, cy);
    return button;
}

QCheckBox* AddCheck(QWidget* pParent, int nID, const QString& strText, int x, int y, int cx, int cy) {
    auto* check = new QCheckBox(strText, pParent);
    PlaceCtrl(check, nID, x, y, cx, cy);
    return check;
}

void ShowReadOnlyText(QLineEdit* pEdit, const QString& strText) {
    pEdit->setText(strText);
    // Cursor 0 shows the start of a long text.
    pEdit->setCursorPosition(0);
    // The tooltip is set only when the text is wider than the edit less 8 pixels, and is cleared
    // otherwise so an old one does not linger.
    bool wider = pEdit->fontMetrics().horizontalAdvance(strText) > pEdit->width() - 8;
    pEdit->setToolTip(wider ? strText : QString());
}

QPushButton* AddOkButton(CLangDialog* pDlg, const QString& strText, int x, int y) {
    QPushButton* button = AddButton(pDlg, IDOK, strText, x, y, 50, 14);
    button->setDefault(true);
    // With the dialog as context, the connection ends when the dialog is destroyed.
    QObject::connect(button, &QPushButton::clicked, pDlg, [pDlg] { pDlg->OnOK(); });
    return button;
}

QPushButton* AddCancelButton(CLangDialog* pDlg, const QString& strText, int x, int y) {
    QPushButton* button = AddButton(pDlg, IDCANCEL, strText, x, y, 50, 14);
    QObject::connect(button, &QPushButton::clicked, pDlg, [pDlg] { pDlg->OnCancel(); });
    return button;
}
