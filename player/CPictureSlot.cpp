/*
 * Guards the picture, the pending flag and the window size with one mutex. Each method holds it
 * only for a swap, a copy or a flag change.
 */
#include "CPictureSlot.h"

#include <utility>

QImage CPictureSlot::Exchange(QImage image, bool& needPost) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::swap(m_image, image);
    // At most one update is posted per handled one: two Exchanges before UpdateHandled give
    // needPost true, then false.
    needPost = !m_bUpdatePending;
    m_bUpdatePending = true;
    return image;
}

QImage CPictureSlot::Current() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_image;
}

bool CPictureSlot::IsUnshared(const QImage& image) {
    std::lock_guard<std::mutex> guard(m_lock);
    return image.isDetached();
}

void CPictureSlot::ReturnCopy(QImage&& copy) {
    std::lock_guard<std::mutex> guard(m_lock);
    copy = QImage();
}

void CPictureSlot::UpdateHandled() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bUpdatePending = false;
}

void CPictureSlot::SetWindowSize(QSize size) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_windowSize = size;
}

QSize CPictureSlot::WindowSize() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_windowSize;
}
