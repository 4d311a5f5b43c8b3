/*
 * Paints into an image of rc's size, at least 1 x 1, and draws it at rc's top-left on destruction.
 */
#include "CMemoryDC.h"

CMemoryDC::CMemoryDC(QPainter* pDC, const QRect& rc)
    : m_bitmap(rc.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied), m_pDC(pDC), m_rect(rc) {
    m_bitmap.fill(Qt::transparent);
    begin(&m_bitmap);
}

CMemoryDC::~CMemoryDC() {
    end();
    if (m_pDC != nullptr && !m_rect.isEmpty()) m_pDC->drawImage(m_rect.topLeft(), m_bitmap);
}
