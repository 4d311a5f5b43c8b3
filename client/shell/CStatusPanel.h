#pragma once
// The strip at the bottom of the main panel (template 212, window-registry
// slot 9): a white clock at its right edge, the local time to the second,
// renewed once a second. It holds no data of its own.
//
// Life: made by the main panel, destroyed with it. GUI thread only.
#include <QTimer>

#include "CChildPanel.h"

class QLabel;

class CStatusPanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 212;

    explicit CStatusPanel(QWidget* pParent);
    ~CStatusPanel() override = default;

    BOOL OnInitDialog() override;
    QLabel* Clock() const { return m_clock; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnTimer();

    QLabel* m_clock;
    QTimer m_timer;  // the clock's second
};
