#pragma once
// The video grid of one view mode: sixteen video panes arranged in one of
// eight split layouts (SplitLayout.h), one pane shown alone on request
// (maximised), a one-pixel frame round every visible pane that marks the
// selected one, and the panes' mouse-activity reports passed on to the
// control bar of the current view mode.
//
// The grid binds its panes to the PaneRecord table of its mode in
// CClientData; the view mode and the selected pane are read from there.
//
// Life: made by its bar (Create runs the initialisation, which makes the
// panes), lives as long as the bar; the bar stops every stream that draws
// into a pane before the grid dies. In full screen the bar may re-parent
// the grid to the desktop and back, which resizes it. GUI thread only.
#include <array>

#include "CChildPanel.h"
#include "SplitLayout.h"

class CVideoPane;

class CSplitScreenPanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 209;
    static constexpr COLORREF kBackColor = 0x373737;
    static constexpr COLORREF kSelectedFrame = 0xFF9400;
    static constexpr COLORREF kFrame = 0x323232;

    explicit CSplitScreenPanel(QWidget* pParent);
    ~CSplitScreenPanel() override = default;

    BOOL OnInitDialog() override;
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The layout table from the current client size.
    void CalcLayouts();
    // FALSE, nothing changed, for a layout outside 0..7. bKeepMaximised: a
    // maximised pane stays alone, refitted.
    BYTE SetLayout(int nLayout, BYTE bKeepMaximised);
    // The panes belong to view mode nMode; for modes 0..2 each pane's
    // window and index go into PaneRecord i of that mode's table.
    void BindViewMode(int nMode);
    // Pane nPane's window; null for 16 and above.
    QWidget* GetPaneWnd(BYTE nPane) const;
    CVideoPane* GetPane(int nPane) const;
    // Repaints the frames (after the selection changed).
    void RedrawFrames();

    int GetLayout() const { return m_nLayout; }
    BYTE IsMaximised() const { return m_bMaximised; }
    int GetViewMode() const { return m_nViewMode; }
    // The selected pane of the current view mode (0 in any other mode).
    static int SelectedPane();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ToggleMaximise();

    // Owned by Qt parentage (made in OnInitDialog).
    std::array<CVideoPane*, kGridPaneCount> m_pPane{};
    SplitLayoutTable m_Layout{};
    BYTE m_bInitDone = 0;
    int m_nLayout = 1;
    BYTE m_bMaximised = 0;
    int m_nViewMode = 0;
};
