#pragma once
// The live view bar (template 207): until the viewing windows are built, a
// framed panel that answers from CClientData alone and shows nothing. The
// operations the shell calls are virtual, so that tests put probes in
// their place.
#include "CChildPanel.h"

class CLiveViewPanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 207;

    explicit CLiveViewPanel(QWidget* pParent);
    ~CLiveViewPanel() override = default;

    // TRUE when a live stream of any device records locally.
    virtual BYTE IsAnyRecording();
    virtual void SuspendPanes();
    virtual void ResumePanes();
    virtual void UpdateButtons();
    virtual BYTE OpenInSelectedPane(int nDev, int nChannel);
    // FALSE: there are no panes to open a channel in.
    virtual BYTE OpenChannel(QWidget* pPane, int nDev, int nChannel);
    virtual BYTE IsLivePane(QWidget* pWnd);

protected:
    void paintEvent(QPaintEvent* event) override;
};
