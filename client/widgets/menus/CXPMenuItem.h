#pragma once
// One item of a converted menu (CMenuXP) for one measurement or paint: its
// state from the QAction and its caption text as the converter stored it
// (the caption before the first tab, the shortcut after it), handed in by
// whoever measures or paints, so that an item knows nothing of the store.
//
// Life: a short-lived object on the stack. GUI thread only.
#include <QString>

#include "CMenuXPProfile.h"
#include "WinTypes.h"

class QAction;
class QFont;
class QMenu;
class QPainter;
class QRect;

class CXPMenuItem {
public:
    // strText is the item's stored text (ignored for a separator).
    CXPMenuItem(const QMenu* pMenu, const QAction* pAction, const QString& strText);

    bool IsSeparator() const { return m_bSeparator; }
    bool IsChecked() const { return m_bChecked; }
    bool IsRadio() const { return m_bRadio; }
    bool IsDisabled() const { return m_bDisabled; }
    bool IsDefault() const { return m_bDefault; }
    bool HasSubMenu() const { return m_bSubMenu; }

    // The text before the first tab (all of it without a tab) and its
    // length; the text after it, empty without a tab.
    int GetCaption(QString& strCaption) const;
    int GetShortcut(QString& strShortcut) const;
    // 0 for a separator or an empty part; else the advance of the caption
    // (its first '&' removed) or of the shortcut, in bold for the default
    // item.
    int GetCaptionWidth(const QFont& font) const;
    int GetShortcutWidth(const QFont& font) const;

    // Paints the item into rc on a painter holding the menu font.
    void DrawItem(QPainter* pDC, const QRect& rc, bool bSelected, bool bInactive, bool bNoAccel,
                  const CMenuXPProfile& profile, bool bDeepColour) const;

    // Bands of colour from crFrom to crTo across rc, through a buffer.
    static void DrawGradient(QPainter* pDC, COLORREF crFrom, COLORREF crTo, const QRect& rc);

private:
    void DrawBackground(QPainter* pDC, const QRect& rc, bool bSelected, const CMenuXPProfile& profile,
                        bool bDeepColour) const;
    void DrawCheck(QPainter* pDC, const QRect& rc, bool bSelected) const;

    QString m_strText;
    bool m_bSeparator = false;
    bool m_bChecked = false;
    bool m_bRadio = false;
    bool m_bDisabled = false;
    bool m_bDefault = false;
    bool m_bSubMenu = false;
};
