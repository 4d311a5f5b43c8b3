#pragma once
// Swallows Enter and Esc key presses aimed at any control of a dialog that
// asks for it (CLangDialog::SwallowsEnterEsc: panels and configuration
// pages), or of such a dialog's descendants in the same window, before the
// control or Qt's dialog handling sees them: neither may close a panel or
// a page, nor press a button. Other keys pass. One filter on the
// application, installed by the first such dialog.
#include <QObject>

class CEnterEscFilter : public QObject {
public:
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
