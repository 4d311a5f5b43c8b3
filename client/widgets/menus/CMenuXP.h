#pragma once
// Dark, flat context menus. A converted QMenu is painted by the menu style
// (CMenuXPStyle, a proxy over Fusion set on that menu): a 30-pixel band on
// the left shading from 0x0E0E0E to 0x2C2C2C, items on 0x2C2C2C, white
// text, the selected item framed in RGB(0, 148, 255), drawn check boxes and
// radio dots; the look can be changed in ORVClient.ini (CMenuXPProfile),
// read once. While the hook is installed every QMenu of the program gets a
// one-pixel 0x5A5A5A frame.
//
// A window shows a converted context menu this way: its initialisation
// calls EnableForWindow(this, TRUE) and ConvertMenuBar(this); its menus are
// converted when they open, ConvertMenu(this, menu, IsEnabledForWindow(this),
// FALSE) on each aboutToShow (AttachMenu connects that for a menu and its
// sub-menus). Items are identified by their command id (SetCommandId), a
// sub-menu by its QMenu. The first conversion of an item moves its text
// into CMenuXP's texts (by command id, by sub-menu; a shortcut after a tab
// or the action's key sequence goes with it) and leaves the action only
// its caption; later conversions recompute the sizes only. Typed
// characters choose the item whose caption has that mnemonic (OnMenuChar;
// "&&" is a literal ampersand).
//
// Process-wide state, created on first use and emptied by ResetState (at
// exit; tests). GUI thread only.
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include "CMenuXPProfile.h"
#include "WinTypes.h"

class QAction;
class QMenu;
class QWidget;

// The flags and results of OnMenuChar.
enum : UINT {
    MF_POPUP = 0x0010,
    MF_SYSMENU = 0x2000,
    MNC_IGNORE = 0,
    MNC_EXECUTE = 2,
};

class CMenuXP {
public:
    // The sizes conversion stores with a popup menu: every item's height,
    // the separators' height, and the widest caption and shortcut (full
    // widths: a shortcut wider than 255 pixels keeps its width).
    struct MenuSizes {
        int nItemHeight = 0;
        int nSeparatorHeight = 0;
        int nCaptionWidth = 0;
        int nShortcutWidth = 0;
    };

    static void InstallHook();
    static void RemoveHook();
    static int HookCount();

    static void EnableForWindow(QWidget* pWnd, BOOL bEnable);
    static BOOL IsEnabledForWindow(QWidget* pWnd);
    // Menu bars are not supported (no window of the client has one): does
    // nothing.
    static void ConvertMenuBar(QWidget* pWnd);
    static void ConvertMenu(QWidget* pWnd, QMenu* pMenu, BOOL bEnabled, BOOL bTopLevel);
    // ConvertMenu(pWnd, menu, IsEnabledForWindow(pWnd), FALSE) whenever the
    // menu or one of its sub-menus is about to show.
    static void AttachMenu(QWidget* pWnd, QMenu* pMenu);
    // The first item is converted.
    static BOOL IsOwnerDrawnMenu(const QMenu* pMenu);

    // An item's size: height, and the widest caption and shortcut plus 42
    // (for separators too, so an all-separator popup is 42 wide).
    static QSize MeasureItem(const MenuSizes& sizes, bool bSeparator);
    // The sizes of a converted menu (all 0 for another).
    static MenuSizes GetMenuSizes(const QMenu* pMenu);
    // MAKELRESULT(position, MNC_EXECUTE) of the first item whose caption has
    // the character as mnemonic, else MNC_IGNORE; nFlags must be 0 or hold
    // MF_POPUP without MF_SYSMENU.
    static LRESULT OnMenuChar(const QMenu* pMenu, UINT nChar, UINT nFlags);
    // The position of the first caption with that mnemonic, or -1.
    static int FindMenuChar(const QStringList& captions, QChar key);
    // This system draws no menu shadows: class 8 always.
    static int GetWindowsVersionClass() { return 8; }

    // The look, read from the settings file on first use.
    static const CMenuXPProfile& GetProfile();

    // Command ids of items (property "cmdId"; 0 when none).
    static void SetCommandId(QAction* pAction, UINT nID);
    static UINT CommandId(const QAction* pAction);
    // The stored text of an item (caption, tab, shortcut); empty when none.
    static QString StoredText(const QAction* pAction);
    static bool IsConverted(const QAction* pAction);

    // Empties the texts, forgets the profile, removes the hook.
    static void ResetState();

private:
    static void StoreText(QAction* pAction);
};
