#pragma once
// The menus' hook: an application event filter that, after a QMenu has
// painted itself, frames it with one pixel of 0x5A5A5A, so every popup menu
// of the program has the same frame, converted or not.
//
// Life: owned by CMenuXP, installed on the application while the hook count
// is above 0. GUI thread only.
#include <QObject>

class CMenuXPFrameFilter : public QObject {
    Q_OBJECT

public:
    explicit CMenuXPFrameFilter(QObject* pParent = nullptr) : QObject(pParent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
