/*
 * Implements the proxy style's overrides for converted menus only. Converted requires a QMenu
 * whose stored item height is positive; every other widget or element goes to Fusion. Item sizes
 * come from CMenuXP::MeasureItem, and items are painted by CXPMenuItem into a buffer. The panel
 * and empty areas get the profile's background. Typed characters become OnMenuChar lookups that
 * activate the found action.
 */
#include "CMenuXPStyle.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include "skin/CBufferDC.h"
#include "CMenuXP.h"
#include "skin/CStockFontSelector.h"
#include "CXPMenuItem.h"
#include "skin/ColorHLS.h"
#include "ColorRef.h"

// QProxyStyle takes ownership of the Fusion base style created here.
CMenuXPStyle::CMenuXPStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

CMenuXPStyle* CMenuXPStyle::Instance() {
    // The QPointer makes the next call create a new style once the application has deleted the old
    // one.
    static QPointer<CMenuXPStyle> instance;
    if (instance.isNull()) {
        instance = new CMenuXPStyle();
        instance->setParent(qApp);
    }
    return instance.data();
}

bool CMenuXPStyle::Converted(const QWidget* widget) {
    auto* menu = qobject_cast<const QMenu*>(widget);
    // The check uses nItemHeight because ConvertMenu always stores at least 20 there, while an
    // unconverted menu reads 0.
    return menu != nullptr && CMenuXP::GetMenuSizes(menu).nItemHeight > 0;
}

QColor CMenuXPStyle::Background() {
    const CMenuXPProfile& profile = CMenuXP::GetProfile();
    // Without the gradient, the grey lightened by 75 is used, the same colour as a GradientEnd of
    // -1 in the profile.
    return ColorFromColorRef(profile.bShowGradient ? profile.crGradientEnd : AdjustColorHLS(0x969696, 75, 0));
}

QSize CMenuXPStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                     const QWidget* widget) const {
    auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || item == nullptr || !Converted(widget))
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    return CMenuXP::MeasureItem(CMenuXP::GetMenuSizes(qobject_cast<const QMenu*>(widget)),
                                item->menuItemType == QStyleOptionMenuItem::Separator);
}

void CMenuXPStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (!Converted(widget) || (element != CE_MenuItem && element != CE_MenuEmptyArea)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    if (element == CE_MenuEmptyArea) {
        painter->fillRect(option->rect, Background());
        return;
    }
    auto* menu = qobject_cast<const QMenu*>(widget);
    // The option carries no action, so the action is looked up at the centre of the item's
    // rectangle.
    QAction* action = menu->actionAt(option->rect.center());
    if (action == nullptr) return;
    CXPMenuItem item(menu, action, CMenuXP::StoredText(action));
    bool selected = (option->state & State_Selected) != 0;
    bool noAccel = styleHint(SH_UnderlineShortcut, option, widget, nullptr) == 0;
    CBufferDC dc(painter, option->rect);
    CStockFontSelector font(&dc, DEFAULT_GUI_FONT);
    // The last argument is true when the widget's colour depth is above 8 bits.
    item.DrawItem(&dc, option->rect, selected, false, noAccel, CMenuXP::GetProfile(), widget->depth() > 8);
}

void CMenuXPStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    if (!Converted(widget) || (element != PE_PanelMenu && element != PE_FrameMenu)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    // The panel gets both the fill and the frame, while the frame element gets only the frame.
    if (element == PE_PanelMenu) painter->fillRect(option->rect, Background());
    painter->setPen(ColorFromColorRef(kFrameColor));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

int CMenuXPStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (Converted(widget)) {
        switch (metric) {
            // The one-pixel panel width matches the drawn frame, and the zero margins let the
            // items reach the frame.
            case PM_MenuPanelWidth: return 1;
            case PM_MenuHMargin:
            case PM_MenuVMargin:
            case PM_MenuDesktopFrameWidth: return 0;
            default: break;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int CMenuXPStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
    // Disabled items are highlighted under the cursor too.
    if (hint == SH_Menu_AllowActiveAndDisabled && Converted(widget)) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

bool CMenuXPStyle::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (event->type() != QEvent::KeyPress || menu == nullptr || !Converted(menu))
        return QProxyStyle::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QString text = key->text();
    // A typed character is one printable, non-space character without Ctrl, Alt or Meta; Shift is
    // allowed.
    bool typed = text.size() == 1 && text[0].isPrint() && text[0] != QLatin1Char(' ') &&
                 (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (!typed) return QProxyStyle::eventFilter(watched, event);
    // MF_POPUP alone passes OnMenuChar's flag check.
    LRESULT result = CMenuXP::OnMenuChar(menu, text[0].unicode(), MF_POPUP);
    if ((result >> 16) == MNC_EXECUTE) {
        QList<QAction*> actions = menu->actions();
        // The low word is the position; it is checked against the current action count before use.
        int position = static_cast<int>(result & 0xFFFF);
        if (position < actions.size()) {
            menu->setActiveAction(actions[position]);
            // Return on the active action triggers it or opens its sub-menu, as QMenu handles that
            // key.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &enter);
        }
    }
    // True is returned whether or not an item matched, so typed characters never reach QMenu's own
    // keyboard search.
    return true;
}
