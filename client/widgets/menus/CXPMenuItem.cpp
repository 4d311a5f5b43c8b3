/*
 * Measures and paints one menu item from a copy of its QAction flags and its stored text.
 * GetCaption and GetShortcut split that text at the first tab, and both the width methods and
 * DrawItem use those parts. DrawItem paints the background first, then either a separator line or
 * the caption and shortcut, then the sub-menu arrow, and the check box last. Each pen, brush and
 * font change goes through a selector that saves and restores the painter.
 */
#include "CXPMenuItem.h"

#include <QAction>
#include <QActionGroup>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "skin/CBoldFontSelector.h"
#include "skin/CBrushSelector.h"
#include "skin/CBufferDC.h"
#include "skin/CPenSelector.h"
#include "skin/ColorHLS.h"
#include "ColorRef.h"

namespace {

constexpr COLORREF kGrey = 0x969696;
constexpr COLORREF kSelection = 0xFF9400;
// The caption column starts 30 px in, clear of the check box, which ends 20 px in.
constexpr int kCaptionLeft = 30;
constexpr int kShortcutRight = 12;
constexpr int kFlatBand = 22;

// Example: the base grey has lightness 150, so Grey(75) gives 150 + 105 * 75 / 100 = 228, that is
// 0xE4E4E4; negative values darken instead, and Grey(-73) is 0x282828.
COLORREF Grey(int nLum) { return AdjustColorHLS(kGrey, nLum, 0); }

// A rectangle from the original's edges (right and bottom exclusive).
QRect Edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// A GDI Rectangle: outline in the pen, inside in the brush.
void GdiRectangle(QPainter* dc, const QRect& rc) { dc->drawRect(rc.adjusted(0, 0, -1, -1)); }

}  // namespace

// A null action leaves every flag false and the text empty, so the item measures 0 wide and paints
// only its background.
CXPMenuItem::CXPMenuItem(const QMenu* pMenu, const QAction* pAction, const QString& strText) {
    if (pAction == nullptr) return;
    m_bSeparator = pAction->isSeparator();
    m_bChecked = pAction->isCheckable() && pAction->isChecked();
    // Any action in an exclusive group counts as radio, checkable or not; the dot appears only
    // when it is also checked.
    m_bRadio = pAction->actionGroup() != nullptr && pAction->actionGroup()->isExclusive();
    m_bDisabled = !pAction->isEnabled();
    m_bDefault = pMenu != nullptr && pMenu->defaultAction() == pAction;
    m_bSubMenu = pAction->menu() != nullptr;
    if (!m_bSeparator) m_strText = strText;
}

// Example: "Open\tCtrl+O" gives "Open" and 4; text without a tab comes back whole.
int CXPMenuItem::GetCaption(QString& strCaption) const {
    qsizetype tab = m_strText.indexOf(QLatin1Char('\t'));
    strCaption = tab < 0 ? m_strText : m_strText.left(tab);
    return static_cast<int>(strCaption.size());
}

int CXPMenuItem::GetShortcut(QString& strShortcut) const {
    qsizetype tab = m_strText.indexOf(QLatin1Char('\t'));
    strShortcut = tab < 0 ? QString() : m_strText.mid(tab + 1);
    return static_cast<int>(strShortcut.size());
}

int CXPMenuItem::GetCaptionWidth(const QFont& font) const {
    QString caption;
    if (m_bSeparator || GetCaption(caption) == 0) return 0;
    // Only the first '&' is dropped, since DrawItem turns it into an underline or hides it, so it
    // takes no width.
    qsizetype amp = caption.indexOf(QLatin1Char('&'));
    if (amp >= 0) caption.remove(amp, 1);
    QFont measure = font;
    // Bold here matches the CBoldFontSelector in DrawItem, so the menu is sized for the text it
    // actually paints.
    if (m_bDefault) measure.setWeight(QFont::Bold);
    return QFontMetrics(measure).horizontalAdvance(caption);
}

int CXPMenuItem::GetShortcutWidth(const QFont& font) const {
    QString shortcut;
    if (m_bSeparator || GetShortcut(shortcut) == 0) return 0;
    QFont measure = font;
    if (m_bDefault) measure.setWeight(QFont::Bold);
    return QFontMetrics(measure).horizontalAdvance(shortcut);
}

void CXPMenuItem::DrawBackground(QPainter* pDC, const QRect& rc, bool bSelected, const CMenuXPProfile& profile,
                                 bool bDeepColour) const {
    bool gradient = profile.bShowGradient && bDeepColour;
    if (!bSelected) {
        int band = gradient ? profile.nGradientWidth : kFlatBand;
        QRect rcBand(rc.x(), rc.y(), std::min(band, rc.width()), rc.height());
        QRect rcRest(rc.x() + rcBand.width(), rc.y(), rc.width() - rcBand.width(), rc.height());
        if (gradient) {
            DrawGradient(pDC, profile.crGradientStart, profile.crGradientEnd, rcBand);
            pDC->fillRect(rcRest, ColorFromColorRef(profile.crGradientEnd));
        } else {
            pDC->fillRect(rcBand, ColorFromColorRef(Grey(20)));
            pDC->fillRect(rcRest, ColorFromColorRef(Grey(75)));
        }
        return;
    }
    // A selected item is filled with a dark grey when disabled, else a lighter, less saturated
    // selection colour, and outlined by the pen below.
    COLORREF fill = m_bDisabled ? Grey(-73) : AdjustColorHLS(kSelection, 70, -57);
    CPenSelector pen(pDC, kSelection);
    // A gradient selection fills the whole item, then a hollow brush draws only the outline; a
    // disabled item's gradient starts at its dark grey.
    if (gradient && profile.bShowGradientSel) {
        DrawGradient(pDC, m_bDisabled ? fill : profile.crGradientStart, profile.crGradientEnd, rc);
        CBrushSelector hollow(pDC, CLR_HOLLOW);
        GdiRectangle(pDC, rc);
        return;
    }
    CBrushSelector brush(pDC, fill);
    GdiRectangle(pDC, rc);
}

void CXPMenuItem::DrawCheck(QPainter* pDC, const QRect& rc, bool bSelected) const {
    COLORREF box = m_bDisabled ? Grey(73) : bSelected ? AdjustColorHLS(kSelection, 50, -50) : AdjustColorHLS(kSelection, 70, -57);
    int bottom = rc.y() + rc.height();
    int middle = (rc.y() + bottom) / 2;
    {
        CPenSelector pen(pDC, kSelection);
        CBrushSelector brush(pDC, box);
        // The box runs from x+1 to x+20 exclusive and one pixel inside the top and bottom; the
        // braces end its selectors before the mark is drawn.
        GdiRectangle(pDC, Edges(rc.x() + 1, rc.y() + 1, rc.x() + 20, bottom - 1));
    }
    if (m_bRadio) {
        int cx = rc.x() + 12;
        COLORREF dot = m_bDisabled ? Grey(-27) : 0xFFFFFF;
        CPenSelector pen(pDC, dot);
        CBrushSelector brush(pDC, dot);
        // A 7 x 7 cell from cx-4 to cx+3; shrinking it by one pixel keeps the 1 px pen's outline
        // inside that cell.
        pDC->drawEllipse(Edges(cx - 4, middle - 3, cx + 3, middle + 4).adjusted(0, 0, -1, -1));
        pDC->fillRect(QRect(cx + 1, middle + 2, 1, 1), ColorFromColorRef(box));
        return;
    }
    // The system's check mark: a black tick in a 15-pixel-wide cell.
    int x = rc.x() + 5;
    int y = rc.y() + 3;
    // Centres the tick: an item 22 px high at top 0 gives y = 3 and cy = 3 + 16 / 2 = 11, its
    // middle.
    int cy = y + (rc.height() - 6) / 2;
    CPenSelector pen(pDC, 0x000000);
    // Two passes one pixel apart make the tick 2 px thick.
    for (int i = 0; i < 2; ++i) {
        pDC->drawLine(x + 2, cy - 1 + i, x + 4, cy + 1 + i);
        pDC->drawLine(x + 4, cy + 1 + i, x + 8, cy - 3 + i);
    }
}

void CXPMenuItem::DrawItem(QPainter* pDC, const QRect& rc, bool bSelected, bool bInactive, bool bNoAccel,
                           const CMenuXPProfile& profile, bool bDeepColour) const {
    DrawBackground(pDC, rc, bSelected, profile, bDeepColour);
    int bottom = rc.y() + rc.height();
    int middle = (rc.y() + bottom) / 2;
    if (m_bSeparator) {
        CPenSelector pen(pDC, Grey(-18));
        pDC->drawLine(rc.x() + kCaptionLeft, middle, rc.x() + rc.width() - 2, middle);
        return;
    }
    QString caption;
    if (GetCaption(caption) == 0) return;
    COLORREF text = bInactive ? 0x787878 : m_bDisabled ? Grey(-18) : 0xFFFFFF;
    int mnemonic = bNoAccel ? Qt::TextHideMnemonic : Qt::TextShowMnemonic;
    {
        // The selector saves the painter, so the pen set below is undone with it when the braces
        // close.
        CBoldFontSelector bold(pDC, m_bDefault ? TRUE : FALSE);
        pDC->setPen(ColorFromColorRef(text));
        QRect rcCaption = Edges(rc.x() + kCaptionLeft, rc.y(), rc.x() + rc.width(), bottom);
        pDC->drawText(rcCaption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | mnemonic, caption);
        QString shortcut;
        if (GetShortcut(shortcut) > 0) {
            QRect rcShortcut = Edges(rc.x(), rc.y(), rc.x() + rc.width() - kShortcutRight, bottom);
            pDC->drawText(rcShortcut, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shortcut);
        }
    }
    if (m_bSubMenu) {
        // The sub-menu arrow the system adds to owner-drawn items.
        CPenSelector pen(pDC, text);
        int x = rc.x() + rc.width() - 8;
        // Vertical lines of heights 7, 5, 3 and 1 make a right-pointing triangle centred on
        // middle.
        for (int i = 0; i < 4; ++i) pDC->drawLine(x + i, middle - 3 + i, x + i, middle + 3 - i);
    }
    // Drawn last, over the background band.
    if (m_bChecked) DrawCheck(pDC, rc, bSelected);
}

void CXPMenuItem::DrawGradient(QPainter* pDC, COLORREF crFrom, COLORREF crTo, const QRect& rc) {
    if (pDC == nullptr || rc.isEmpty()) return;
    CBufferDC dc(pDC, rc);
    if (crFrom == crTo) {
        dc.fillRect(rc, ColorFromColorRef(crFrom));
        return;
    }
    // Byte 0 is red, 1 green and 2 blue, the order QColor takes them in below.
    auto channel = [](COLORREF cr, int n) { return static_cast<int>((cr >> (8 * n)) & 0xFF); };
    int steps = 0;
    for (int n = 0; n < 3; ++n) steps = std::max(steps, std::abs(channel(crTo, n) - channel(crFrom, n)));
    // Example: red 100 to 110 gives 10 steps; over 25 px each step is 2.5 px, so bands start at
    // x+0, x+2, x+5, and band u has red 100 + u.
    double step = static_cast<double>(rc.width()) / steps;
    int lastLeft = rc.x();
    int lastRight = rc.x();
    for (int u = 0; u < steps; ++u) {
        int left = rc.x() + static_cast<int>(u * step);
        int right = rc.x() + static_cast<int>((u + 1) * step);
        lastLeft = left;
        lastRight = right;
        if (right <= left) continue;
        int c[3];
        for (int n = 0; n < 3; ++n)
            c[n] = static_cast<int>(channel(crFrom, n) +
                                    static_cast<double>(u) * (channel(crTo, n) - channel(crFrom, n)) / steps);
        dc.fillRect(QRect(left, rc.y(), right - left, rc.height()), QColor(c[0], c[1], c[2]));
    }
    int rcRight = rc.x() + rc.width();
    // Truncation can leave the last band short of the right edge; that remainder is filled with
    // crTo.
    if (lastRight < rcRight) dc.fillRect(QRect(lastLeft, rc.y(), rcRight - lastLeft, rc.height()), ColorFromColorRef(crTo));
}
