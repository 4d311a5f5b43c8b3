#pragma once
// The GUI-thread half of a video display. It lives on the GUI thread, filters
// the events of the display's widget, and paints the last composed picture
// before the widget's own painting, so the widget can still draw over it. It
// tracks the widget's size for the display thread and turns posted "picture
// ready" events into widget updates.
//
// Life cycle: made on the GUI thread by the display; destroyed by the display
// (directly on the GUI thread, through deleteLater from any other thread).
// The widget may die first; the surface then just stops painting.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "CPictureSlot.h"

class CDisplaySurface : public QObject {
public:
    CDisplaySurface(QWidget* widget, std::shared_ptr<CPictureSlot> slot);
    ~CDisplaySurface() override;

    // Any thread: asks the GUI thread to repaint the widget. Never blocks.
    void PostUpdate();
    // Any thread: hands the surface to the GUI thread for deletion.
    void PostDelete();

    static QEvent::Type UpdateEventType();
    static QEvent::Type DeleteEventType();
    // GUI thread: whether the widget it was made for still lives.
    bool HasWidget() const { return !m_widget.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QPointer<QWidget> m_widget;             // GUI thread only
    std::shared_ptr<CPictureSlot> m_slot;   // shared with the display
};
