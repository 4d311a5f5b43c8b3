#pragma once
// Control ids. A widget that the language files translate, or that code
// and tests look up by its template id, carries that id in the property
// "ctrlId". A CLangDialog owns the controls below it up to the next nested
// CLangDialog, which owns its own.
#include <QString>
#include <QWidget>

void SetCtrlId(QWidget* widget, int id);
// The widget's control id, or 0 when it has none.
int CtrlId(const QWidget* widget);

// The first descendant of root (root itself excluded) with the id, in
// creation order. bEnterNested: also look inside nested CLangDialogs.
QWidget* FindCtrl(const QWidget* root, int id, bool bEnterNested = false);

template <typename T>
T* FindCtrlAs(const QWidget* root, int id, bool bEnterNested = false) {
    return dynamic_cast<T*>(FindCtrl(root, id, bEnterNested));
}

bool IsLangDialog(const QWidget* widget);

// Visits every descendant of root that has a control id, without entering
// nested CLangDialogs (root itself excluded).
template <typename Fn>
void ForEachOwnCtrl(const QWidget* root, Fn&& fn) {
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || IsLangDialog(widget)) continue;
        if (CtrlId(widget) != 0) fn(widget);
        ForEachOwnCtrl(widget, fn);
    }
}

// The text a control shows: labels, buttons and group boxes, line edits;
// any other widget with a "text" property. SetCtrlText returns false for a
// widget that shows no text.
bool SetCtrlText(QWidget* widget, const QString& text);
QString CtrlText(const QWidget* widget);
// Widgets whose text comes from the language files (labels, buttons, group
// boxes): the ones the language store translates and the language checker
// asks every registered dialog for.
bool IsTextCtrl(const QWidget* widget);
