/*
 * Runs one view mode's video grid. OnInitDialog makes the panes, then the layout table. SetLayout
 * places and shows the panes from that table, and ToggleMaximise shows the selected pane alone or
 * brings the grid back. The view mode and the selected pane are read from CClientData, so painting
 * and maximising follow whatever the panes last wrote there. resizeEvent recomputes the table and
 * reapplies the layout, but only after initialisation.
 */
#include "CSplitScreenPanel.h"

#include <QPainter>

#include "CVideoPane.h"
#include "ColorRef.h"
#include "UserMessages.h"
#include "ViewCommon.h"

// The grid starts hidden, and its panes do not exist until OnInitDialog.
CSplitScreenPanel::CSplitScreenPanel(QWidget* pParent) : CChildPanel(IDD, pParent, kBackColor) { hide(); }

BOOL CSplitScreenPanel::OnInitDialog() {
    CChildPanel::OnInitDialog();
    for (int i = 0; i < kGridPaneCount; ++i) {
        m_pPane[i] = new CVideoPane(i, this);  // owned by this grid
        m_pPane[i]->Create();
    }
    // Until this flag is set, resizeEvent returns at once, since there are no panes to lay out
    // yet.
    m_bInitDone = 1;
    CalcLayouts();
    return TRUE;
}

void CSplitScreenPanel::CalcLayouts() { m_Layout = ComputeSplitLayouts(width(), height()); }

BYTE CSplitScreenPanel::SetLayout(int nLayout, BYTE bKeepMaximised) {
    if (nLayout < 0 || nLayout >= kLayoutCount) return FALSE;
    // With bKeepMaximised on a maximised grid, only the visible panes get the maximised rectangle;
    // m_nLayout still takes the new value for a later restore.
    if (bKeepMaximised && m_bMaximised) {
        const QRect target = MaximisedPaneRect(width(), height());
        for (CVideoPane* pane : m_pPane)
            if (pane != nullptr && pane->isVisibleTo(this)) pane->setGeometry(target);
    } else {
        // Every other call drops the maximised state and gives each pane its table cell, showing
        // only the cells marked shown.
        m_bMaximised = 0;
        for (int i = 0; i < kGridPaneCount; ++i) {
            if (m_pPane[i] == nullptr) continue;
            const SplitCell& cell = m_Layout[nLayout][i];
            m_pPane[i]->setGeometry(cell.Rect());
            m_pPane[i]->setVisible(cell.bShown != 0);
        }
    }
    m_nLayout = nLayout;
    update();
    return TRUE;
}

void CSplitScreenPanel::BindViewMode(int nMode) {
    m_nViewMode = nMode;
    for (int i = 0; i < kGridPaneCount; ++i) {
        if (m_pPane[i] == nullptr) continue;
        m_pPane[i]->SetViewMode(nMode);
        // Modes outside 0..2 still reach the panes but have no PaneRecord table to fill.
        if (nMode < 0 || nMode > 2) continue;
        PaneRecord& record = ViewData()->stPane[nMode][i];
        record.pPane = m_pPane[i];
        record.iPane = i;
    }
}

QWidget* CSplitScreenPanel::GetPaneWnd(BYTE nPane) const { return GetPane(nPane); }

CVideoPane* CSplitScreenPanel::GetPane(int nPane) const {
    return nPane >= 0 && nPane < kGridPaneCount ? m_pPane[nPane] : nullptr;
}

void CSplitScreenPanel::RedrawFrames() { update(); }

int CSplitScreenPanel::SelectedPane() {
    const CClientData* data = ViewData();
    // Any other mode, for example -1, reads as pane 0.
    return data->nViewMode >= 0 && data->nViewMode <= 2 ? data->iSelPane[data->nViewMode] : 0;
}

LRESULT CSplitScreenPanel::OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case UM_TOGGLE_MAXIMIZE:
            ToggleMaximise();
            return 1;
        case UM_FULLSCREEN_ACTIVITY:
            // Posted, not sent, so the bar handles the activity after this handler returns.
            if (QWidget* bar = ViewBarOf(ViewData()->nViewMode)) PostUserMessage(bar, UM_FULLSCREEN_ACTIVITY);
            return 1;
        default: return CChildPanel::OnUserMessage(msg, wParam, lParam);
    }
}

void CSplitScreenPanel::ToggleMaximise() {
    CVideoPane* selected = GetPane(SelectedPane());
    if (selected == nullptr) return;
    // Under layout 0 no stream is switched. Otherwise, with VideoSwitch on, maximising calls
    // SwitchStream(FALSE, 0) and restoring calls SwitchStream(FALSE, 1).
    const bool bSwitch = ViewData()->VideoSwitch != 0 && m_nLayout != 0;
    if (m_bMaximised) {
        if (bSwitch) selected->SwitchStream(FALSE, 1);
        m_bMaximised = 0;
        // m_bMaximised is cleared first, so SetLayout takes the table path and shows the hidden
        // panes again.
        if (m_nLayout != 0) SetLayout(m_nLayout, TRUE);
        return;
    }
    if (bSwitch) selected->SwitchStream(FALSE, 0);
    m_bMaximised = 1;
    selected->show();
    for (CVideoPane* pane : m_pPane)
        if (pane != selected && pane->isVisibleTo(this)) pane->hide();
    const QRect target = MaximisedPaneRect(width(), height());
    if (selected->size() != target.size()) selected->setGeometry(target);
    update();
}

void CSplitScreenPanel::resizeEvent(QResizeEvent* event) {
    CChildPanel::resizeEvent(event);
    if (!m_bInitDone) return;
    CalcLayouts();
    // TRUE keeps a maximised pane alone, refitted to the new size.
    SetLayout(m_nLayout, TRUE);
}

void CSplitScreenPanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    const int selected = SelectedPane();
    for (int i = 0; i < kGridPaneCount; ++i) {
        const CVideoPane* pane = m_pPane[i];
        if (pane == nullptr || !pane->isVisibleTo(this)) continue;
        const QRect rc = pane->geometry();
        // The selected pane gets kSelectedFrame. For a pane at x 10 with width 100, the rectangle
        // below puts its outline on columns 9 and 110, just outside the pane.
        dc.setPen(ColorFromColorRef(i == selected ? kSelectedFrame : kFrame));
        // A one-pixel frame on the band round the pane.
        dc.drawRect(QRect(rc.x() - 1, rc.y() - 1, rc.width() + 1, rc.height() + 1));
    }
}
