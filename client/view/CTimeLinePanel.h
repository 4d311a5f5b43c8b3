#pragma once
// The time-line panel of remote playback (template 208): until the viewing
// windows are built, a framed panel holding the time line, control 249.
#include "CChildPanel.h"

class CTimeLineCtrl;

class CTimeLinePanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 208;

    explicit CTimeLinePanel(QWidget* pParent);
    ~CTimeLinePanel() override = default;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CTimeLineCtrl* m_pTimeLine;  // owned by the panel (Qt parent)
};
