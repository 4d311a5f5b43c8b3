#pragma once
// Controls of the dialogs built in code: each made as a child of its
// dialog at a template rectangle in dialog units (left, top, width,
// height; DialogUnits.h) and given its control id (CtrlId.h), so that the
// language files translate it and code and tests find it. Texts are the
// Chinese template texts; the language store replaces them when the dialog
// initialises.
#include <QString>

class CLangDialog;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// A static text, vertically centred in its rectangle.
QLabel* AddStatic(QWidget* pParent, int nID, const QString& strText, int x, int y, int cx, int cy);
// An edit; nMaxBytes > 0 limits it to that many GBK bytes of characters
// GBK has (device texts), 0 leaves it free.
QLineEdit* AddEdit(QWidget* pParent, int nID, int x, int y, int cx, int cy, int nMaxBytes = 0);
// A read-only edit: selectable, greyed as the original's read-only edits,
// out of the Tab order.
QLineEdit* AddReadOnlyEdit(QWidget* pParent, int nID, int x, int y, int cx, int cy);
// Shows a text in a read-only edit from its start, the whole of it in the
// tooltip when it is wider than the field.
void ShowReadOnlyText(QLineEdit* pEdit, const QString& strText);
QPushButton* AddButton(QWidget* pParent, int nID, const QString& strText, int x, int y, int cx, int cy);
QCheckBox* AddCheck(QWidget* pParent, int nID, const QString& strText, int x, int y, int cx, int cy);
// The dialog's OK button (id IDOK, the default button; a click runs OnOK)
// and its Cancel button (IDCANCEL; a click runs OnCancel), 50 x 14.
QPushButton* AddOkButton(CLangDialog* pDlg, const QString& strText, int x, int y);
QPushButton* AddCancelButton(CLangDialog* pDlg, const QString& strText, int x, int y);
// Places any control at a template rectangle with its id.
void PlaceCtrl(QWidget* pCtrl, int nID, int x, int y, int cx, int cy);
