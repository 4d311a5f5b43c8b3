/*
 * Buffers one region: the constructor opens a painter on an image large enough for target
 * coordinates and clips it to the region; the destructor copies the region back.
 */
#include "CBufferDC.h"

#include <QPaintDevice>
#include <algorithm>

QRect CBufferDC::ClipBoxOf(QPainter* pTarget) {
    if (pTarget == nullptr) return {};
    if (pTarget->hasClipping()) return pTarget->clipBoundingRect().toAlignedRect();
    QPaintDevice* device = pTarget->device();
    return device != nullptr ? QRect(0, 0, device->width(), device->height()) : QRect();
}

CBufferDC::CBufferDC(QPainter* pTarget, const QRect& rc)
    : m_pTarget(pTarget), m_rect(rc.isEmpty() ? ClipBoxOf(pTarget) : rc) {
    // At least 1 px, as a zero-sized image cannot be painted on.
    int width = std::max(1, m_rect.x() + m_rect.width());
    int height = std::max(1, m_rect.y() + m_rect.height());
    m_bitmap = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    m_bitmap.fill(Qt::transparent);
    begin(&m_bitmap);
    setClipRect(m_rect);
}

CBufferDC::~CBufferDC() {
    end();
    if (m_pTarget != nullptr && !m_rect.isEmpty()) m_pTarget->drawImage(m_rect.topLeft(), m_bitmap, m_rect);
}
