#pragma once
// The remote playback bar (template 206): until the viewing windows are
// built, a framed panel without panes. The operations the shell calls are
// virtual, so that tests put probes in their place.
#include "CChildPanel.h"

class CPlayBackPanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 206;

    explicit CPlayBackPanel(QWidget* pParent);
    ~CPlayBackPanel() override = default;

    virtual void UpdateButtons();
    virtual void RedrawGrid();
    virtual void CloseAllPanes();

protected:
    void paintEvent(QPaintEvent* event) override;
};
