/*
 * Holds the process-wide menu state and converts QMenus. A conversion moves each item's text into
 * the state, measures all items into four sizes kept as a property on the menu, and sets
 * CMenuXPStyle on the menu; the style then reads the texts and sizes back to size, paint and
 * key-match items. AttachMenu runs that conversion at each aboutToShow, down through the
 * sub-menus. The hook is a reference count around a single application event filter.
 */
#include "CMenuXP.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "CClientData.h"
#include "CMenuXPFrameFilter.h"
#include "CMenuXPStyle.h"
#include "skin/CStockFontSelector.h"
#include "CXPMenuItem.h"
#include "skin/ClientLook.h"

namespace {

// These are dynamic property names: cmdId holds an item's command id, menuXP marks an action
// already converted, menuXPSizes holds the four MenuSizes ints in declaration order, and
// menuXPAttached stops AttachMenu from connecting a menu twice.
const char* const kCmdIdProperty = "cmdId";
const char* const kConvertedProperty = "menuXP";
const char* const kSizesProperty = "menuXPSizes";
const char* const kAttachedProperty = "menuXPAttached";
const char* const kWindowProperty = "XPWndProp_MenuXP";

// Process-wide: the GUI thread's only.
struct MenuXPState {
    // Only nonzero ids are stored here (TextKey sends id 0 to textByObject), so actions sharing an
    // id share one text, and the last one stored wins.
    std::map<UINT, QString> textByCommand;
    // Sub-menus by their menu, items without a command id by their action;
    // entries whose object is gone are dropped at each conversion.
    std::vector<std::pair<QPointer<const QObject>, QString>> textByObject;
    // This counts InstallHook calls not yet matched by RemoveHook.
    int nHookCount = 0;
    // The QPointer reads null once the filter is deleted, including when the application deletes
    // it as the filter's parent.
    QPointer<CMenuXPFrameFilter> pFilter;
    std::optional<CMenuXPProfile> profile;
};

MenuXPState& State() {
    static MenuXPState state;
    return state;
}

// The object an item's text is stored by when not by command id.
const QObject* TextKey(const QAction* pAction) {
    // A sub-menu's text is stored by its QMenu even when the action also has a command id; nullptr
    // means the text is stored by command id.
    if (QMenu* sub = pAction->menu()) return sub;
    return CMenuXP::CommandId(pAction) != 0 ? nullptr : pAction;
}

QString* FindObjectText(const QObject* key) {
    // This is a linear search by pointer identity; dead entries hold null and so never match a
    // live key.
    for (auto& [object, text] : State().textByObject)
        if (object.data() == key) return &text;
    return nullptr;
}

void DropDeadEntries() {
    auto& entries = State().textByObject;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const auto& e) { return e.first.isNull(); }),
                  entries.end());
}

int MenuChar(const QString& caption, QChar key) {
    // The scan starts at size - 2 because the key must follow the ampersand. It runs backward, and
    // an ampersand preceded by another ampersand is skipped; e.g. "A&&B" with key 'B' gives -1.
    for (qsizetype i = caption.size() - 2; i >= 0; --i) {
        if (caption[i] != QLatin1Char('&') || caption[i + 1] != key) continue;
        if (i > 0 && caption[i - 1] == QLatin1Char('&')) continue;
        return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

// ---- hook

void CMenuXP::InstallHook() {
    MenuXPState& state = State();
    // Only the first install makes the filter; later calls only count. Without an application the
    // count still rises but no filter is made.
    if (++state.nHookCount != 1 || qApp == nullptr) return;
    state.pFilter = new CMenuXPFrameFilter(qApp);
    qApp->installEventFilter(state.pFilter);
}

void CMenuXP::RemoveHook() {
    MenuXPState& state = State();
    // A removal at zero is ignored, and the filter is deleted only when the count returns to zero;
    // deleting the filter ends its filtering.
    if (state.nHookCount == 0 || --state.nHookCount > 0) return;
    delete state.pFilter.data();
}

int CMenuXP::HookCount() { return State().nHookCount; }

// ---- windows

void CMenuXP::EnableForWindow(QWidget* pWnd, BOOL bEnable) {
    // This stores 1 or clears the property; IsEnabledForWindow below does not read it and returns
    // TRUE for every window.
    if (pWnd != nullptr) pWnd->setProperty(kWindowProperty, bEnable ? QVariant(1) : QVariant());
}

BOOL CMenuXP::IsEnabledForWindow(QWidget* /*pWnd*/) { return TRUE; }

void CMenuXP::ConvertMenuBar(QWidget* /*pWnd*/) {}

// ---- texts

void CMenuXP::SetCommandId(QAction* pAction, UINT nID) {
    if (pAction != nullptr) pAction->setProperty(kCmdIdProperty, nID);
}

UINT CMenuXP::CommandId(const QAction* pAction) {
    return pAction == nullptr ? 0 : pAction->property(kCmdIdProperty).toUInt();
}

bool CMenuXP::IsConverted(const QAction* pAction) {
    return pAction != nullptr && pAction->property(kConvertedProperty).toBool();
}

QString CMenuXP::StoredText(const QAction* pAction) {
    if (pAction == nullptr) return {};
    if (const QObject* key = TextKey(pAction)) {
        QString* text = FindObjectText(key);
        return text != nullptr ? *text : QString();
    }
    auto found = State().textByCommand.find(CommandId(pAction));
    return found != State().textByCommand.end() ? found->second : QString();
}

void CMenuXP::StoreText(QAction* pAction) {
    QString text = pAction->text();
    // A shortcut is appended only when the text has no tab of its own; e.g. "Copy" with Ctrl+C
    // becomes "Copy\tCtrl+C" in the native text form.
    if (!text.contains(QLatin1Char('\t')) && !pAction->shortcut().isEmpty())
        text += QLatin1Char('\t') + pAction->shortcut().toString(QKeySequence::NativeText);
    if (const QObject* key = TextKey(pAction)) {
        if (QString* stored = FindObjectText(key))
            *stored = text;
        else
            State().textByObject.emplace_back(key, text);
    } else {
        State().textByCommand[CommandId(pAction)] = text;
    }
    // Qt would lay out a shortcut column of its own.
    pAction->setShortcutVisibleInContextMenu(false);
    // The action keeps only the part before the tab. StoreText runs once per action, because
    // ConvertMenu marks the action converted, so this shortened text never overwrites the stored
    // one.
    qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) pAction->setText(text.left(tab));
}

// ---- conversion

void CMenuXP::ConvertMenu(QWidget* /*pWnd*/, QMenu* pMenu, BOOL bEnabled, BOOL bTopLevel) {
    if (!bEnabled || pMenu == nullptr || bTopLevel) return;
    // This keeps the list from growing with menus and actions that no longer exist.
    DropDeadEntries();
    QFont font = CStockFontSelector::StockFont(DEFAULT_GUI_FONT);
    int textHeight = TextCellHeight(font);
    MenuSizes sizes;
    // Example: a text height of 13 gives max(15, 16) + 4 = 20 for items and 13 / 2 + 2 = 8 for
    // separators.
    sizes.nItemHeight = std::max(textHeight + 2, 16) + 4;
    sizes.nSeparatorHeight = textHeight / 2 + 2;
    const QList<QAction*> actions = pMenu->actions();
    for (QAction* action : actions) {
        // This first loop handles only new actions, so texts move once; an item added later gets
        // its text moved at the menu's next conversion.
        if (IsConverted(action)) continue;
        if (!action->isSeparator()) StoreText(action);
        action->setProperty(kConvertedProperty, true);
    }
    // This second loop measures every action, old and new, so the widths are recomputed from zero
    // on each conversion.
    for (QAction* action : actions) {
        CXPMenuItem item(pMenu, action, StoredText(action));
        sizes.nCaptionWidth = std::max(sizes.nCaptionWidth, item.GetCaptionWidth(font));
        sizes.nShortcutWidth = std::max(sizes.nShortcutWidth, item.GetShortcutWidth(font));
    }
    // The order must match the reading order in GetMenuSizes.
    pMenu->setProperty(kSizesProperty, QVariant::fromValue(QList<int>{sizes.nItemHeight, sizes.nSeparatorHeight,
                                                                     sizes.nCaptionWidth, sizes.nShortcutWidth}));
    // Every separator shows, as the items were given.
    pMenu->setSeparatorsCollapsible(false);
    CMenuXPStyle* style = CMenuXPStyle::Instance();
    // On the first conversion the style is set; after that the style is unchanged, so a
    // StyleChange event makes the menu ask for its item sizes again.
    if (pMenu->style() != style) {
        pMenu->setStyle(style);
    } else {
        // The sizes changed: the menu lays its items out again.
        QEvent changed(QEvent::StyleChange);
        QCoreApplication::sendEvent(pMenu, &changed);
    }
    // This routes the menu's key presses to the style's eventFilter for mnemonic handling.
    pMenu->installEventFilter(style);
}

void CMenuXP::AttachMenu(QWidget* pWnd, QMenu* pMenu) {
    // The menu is marked before any recursion, so repeated calls and shared sub-menus connect only
    // once.
    if (pMenu == nullptr || pMenu->property(kAttachedProperty).toBool()) return;
    pMenu->setProperty(kAttachedProperty, true);
    QPointer<QWidget> wnd(pWnd);
    // The connection uses pMenu as its context, so it ends with the menu. The window is held by
    // QPointer and reads null once destroyed. Sub-menus added after this call are attached when
    // the parent next shows.
    QObject::connect(pMenu, &QMenu::aboutToShow, pMenu, [wnd, pMenu] {
        ConvertMenu(wnd.data(), pMenu, IsEnabledForWindow(wnd.data()), FALSE);
        for (QAction* action : pMenu->actions())
            if (QMenu* sub = action->menu()) AttachMenu(wnd.data(), sub);
    });
    for (QAction* action : pMenu->actions())
        if (QMenu* sub = action->menu()) AttachMenu(pWnd, sub);
}

BOOL CMenuXP::IsOwnerDrawnMenu(const QMenu* pMenu) {
    // An empty menu counts as not owner-drawn.
    if (pMenu == nullptr || pMenu->actions().isEmpty()) return FALSE;
    return IsConverted(pMenu->actions().first()) ? TRUE : FALSE;
}

CMenuXP::MenuSizes CMenuXP::GetMenuSizes(const QMenu* pMenu) {
    MenuSizes sizes;
    if (pMenu == nullptr) return sizes;
    QList<int> values = pMenu->property(kSizesProperty).value<QList<int>>();
    // A missing property converts to an empty list, so every size stays 0.
    if (values.size() != 4) return sizes;
    sizes.nItemHeight = values[0];
    sizes.nSeparatorHeight = values[1];
    sizes.nCaptionWidth = values[2];
    sizes.nShortcutWidth = values[3];
    return sizes;
}

QSize CMenuXP::MeasureItem(const MenuSizes& sizes, bool bSeparator) {
    // A separator is 42 wide when it has a height, otherwise 4.
    if (bSeparator) return QSize(sizes.nSeparatorHeight != 0 ? 42 : 4, sizes.nSeparatorHeight);
    // An item height of 0 means the sizes are unconverted: the item is the caption width plus 4
    // wide and 0 tall.
    if (sizes.nItemHeight == 0) return QSize(sizes.nCaptionWidth + 4, 0);
    return QSize(sizes.nCaptionWidth + sizes.nShortcutWidth + 42, sizes.nItemHeight);
}

// ---- keys

int CMenuXP::FindMenuChar(const QStringList& captions, QChar key) {
    // Both the key and each caption are upper-cased, so matching ignores case.
    QChar upper = key.toUpper();
    for (int position = 0; position < captions.size(); ++position)
        if (MenuChar(captions[position].toUpper(), upper) >= 0) return position;
    return -1;
}

LRESULT CMenuXP::OnMenuChar(const QMenu* pMenu, UINT nChar, UINT nFlags) {
    // The flags are accepted when they are 0, or when they hold MF_POPUP without MF_SYSMENU.
    bool popup = (nFlags & MF_POPUP) != 0 && (nFlags & MF_SYSMENU) == 0;
    if (pMenu == nullptr || (nFlags != 0 && !popup)) return MNC_IGNORE;
    QStringList captions;
    for (const QAction* action : pMenu->actions()) {
        QString caption;
        // There is one caption per action, in order, so the position found indexes
        // pMenu->actions().
        CXPMenuItem(pMenu, action, StoredText(action)).GetCaption(caption);
        captions.append(caption);
    }
    int position = FindMenuChar(captions, QChar(static_cast<char16_t>(nChar)));
    if (position < 0) return MNC_IGNORE;
    // The result is in MAKELRESULT form, with MNC_EXECUTE in the high word and the position in the
    // low word; e.g. position 3 gives 0x20003.
    return static_cast<LRESULT>(MNC_EXECUTE) << 16 | position;
}

// ---- drawing and settings

const CMenuXPProfile& CMenuXP::GetProfile() {
    MenuXPState& state = State();
    // The file is read on the first call only; later edits to it are seen only after ResetState.
    if (!state.profile) state.profile = CMenuXPProfile::Read(CClientData::GetInstance()->GetIniPath());
    return *state.profile;
}

void CMenuXP::ResetState() {
    MenuXPState& state = State();
    state.textByCommand.clear();
    state.textByObject.clear();
    state.profile.reset();
    // The count is forced to 0 whatever number of installs came before.
    state.nHookCount = 0;
    delete state.pFilter.data();
}
