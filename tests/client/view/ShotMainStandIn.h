#pragma once
// What the screenshot programs put in the main panel's place: a frameless
// 1024 x 768 window in the main panel's colour that, like the main panel,
// has the bar's buttons follow a refresh. With bSidePanels it also shows
// where the device panel and the event list lie.
#include <QPainter>
#include <QStringList>

#include "CLangDialog.h"
#include "ColorRef.h"
#include "UserMessages.h"

template <typename Bar>
class CShotMainStandIn : public CLangDialog {
public:
    explicit CShotMainStandIn(bool bSidePanels) : CLangDialog(0, nullptr), m_bSidePanels(bSidePanels) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(0, 0, 1024, 768);
    }
    LRESULT OnUserMessage(UINT msg, WPARAM, LPARAM) override {
        if (msg == UM_REFRESH_VIEW && m_pBar != nullptr) m_pBar->UpdateButtons();
        return 1;
    }
    Bar* m_pBar = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter dc(this);
        dc.fillRect(rect(), ColorFromColorRef(0x1C1C1C));
        if (!m_bSidePanels) return;
        dc.fillRect(QRect(10, 80, 200, 667), ColorFromColorRef(0x373737));
        dc.fillRect(QRect(219, 657, 795, 90), ColorFromColorRef(0x373737));
    }

private:
    const bool m_bSidePanels;
};

// The value after "--name" on the command line, else the fallback.
inline QString ShotArg(const QStringList& args, const QString& name, const QString& fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}
