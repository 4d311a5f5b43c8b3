/*
 * Implements the GUI-thread side of a display. The constructor stores the widget's size in the
 * shared slot and starts filtering the widget's events. Other threads post update or delete
 * events, and the thread-sanitizer release before each post pairs with the acquire in event(). A
 * paint draws the slot's picture first and then lets the widget paint over it.
 */
#include "CDisplaySurface.h"

#include <QCoreApplication>
#include <QPainter>

#include "TsanAnnotations.h"

CDisplaySurface::CDisplaySurface(QWidget* widget, std::shared_ptr<CPictureSlot> slot)
    : m_widget(widget), m_slot(std::move(slot)) {
    // Set before the filter is installed, so the slot has a size before any resize event arrives.
    m_slot->SetWindowSize(widget->size());
    widget->installEventFilter(this);
}

CDisplaySurface::~CDisplaySurface() {
    if (m_widget) m_widget->removeEventFilter(this);
}

QEvent::Type CDisplaySurface::UpdateEventType() {
    // Registered on the first call, and every later call returns the same type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void CDisplaySurface::PostUpdate() {
    auto* event = new QEvent(UpdateEventType());
    ORV_TSAN_RELEASE(this);
    QCoreApplication::postEvent(this, event);
}

void CDisplaySurface::PostDelete() {
    // Our own event rather than deleteLater, so that the event is made here,
    // before the annotation; the GUI thread then defers the deletion itself.
    auto* event = new QEvent(DeleteEventType());
    ORV_TSAN_RELEASE(this);
    QCoreApplication::postEvent(this, event);
}

QEvent::Type CDisplaySurface::DeleteEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool CDisplaySurface::event(QEvent* event) {
    ORV_TSAN_ACQUIRE(this);
    if (event->type() == DeleteEventType()) {
        deleteLater();
        return true;
    }
    if (event->type() != UpdateEventType()) return QObject::event(event);
    // Clears the pending flag before repainting, so the next Exchange posts a fresh update.
    m_slot->UpdateHandled();
    if (m_widget) m_widget->update();
    return true;
}

bool CDisplaySurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_widget.data()) return false;
    switch (event->type()) {
        case QEvent::Resize:
            m_slot->SetWindowSize(m_widget->size());
            break;
        case QEvent::Paint: {
            QImage image = m_slot->Current();
            if (!image.isNull()) {
                QPainter painter(m_widget.data());
                painter.drawImage(0, 0, image);
            }
            // The copy is dropped under the slot's lock, so the display thread's IsUnshared check
            // is ordered after this last use.
            m_slot->ReturnCopy(std::move(image));
            break;
        }
        default:
            break;
    }
    return false;  // the widget still handles the event (and paints over the picture)
}
