/*
 * Stores each control's template id as a Qt dynamic property and finds controls by it, treating
 * every CLangDialog as a boundary that a search crosses only on request. Reading and writing text
 * dispatches on the widget's class, so labels, buttons, group boxes and line edits each use the
 * call that changes what they show.
 */
#include "CtrlId.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

#include "CLangDialog.h"

namespace {
// A widget without this property reads back 0 through QVariant::toInt.
constexpr const char* kCtrlIdProperty = "ctrlId";
}

bool IsLangDialog(const QWidget* widget) { return dynamic_cast<const CLangDialog*>(widget) != nullptr; }

void SetCtrlId(QWidget* widget, int id) {
    if (widget != nullptr) widget->setProperty(kCtrlIdProperty, id);
}

int CtrlId(const QWidget* widget) {
    if (widget == nullptr) return 0;
    return widget->property(kCtrlIdProperty).toInt();
}

QWidget* FindCtrl(const QWidget* root, int id, bool bEnterNested) {
    if (root == nullptr) return nullptr;
    // Depth first in children() order: each child is checked before its own descendants, so a
    // match in an earlier branch wins over a shallower one in a later branch.
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr) continue;
        bool nested = IsLangDialog(widget);
        // A nested CLangDialog is skipped unless bEnterNested; even then it is only searched and
        // never returned itself.
        if (nested && !bEnterNested) continue;
        if (!nested && CtrlId(widget) == id) return widget;
        if (QWidget* found = FindCtrl(widget, id, bEnterNested)) return found;
    }
    return nullptr;
}

bool IsTextCtrl(const QWidget* widget) {
    return qobject_cast<const QLabel*>(widget) != nullptr || qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QGroupBox*>(widget) != nullptr;
}

bool SetCtrlText(QWidget* widget, const QString& text) {
    if (widget == nullptr) return false;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    } else if (widget->metaObject()->indexOfProperty("text") >= 0) {
        widget->setProperty("text", text);
    } else {
        return false;
    }
    return true;
}

QString CtrlText(const QWidget* widget) {
    if (widget == nullptr) return {};
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    // A widget without a "text" property yields an empty string, since an invalid QVariant
    // converts to one.
    return widget->property("text").toString();
}
