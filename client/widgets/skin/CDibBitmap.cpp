/*
 * Loads a skin bitmap by resource id or by path into an opaque image and draws it unsmoothed,
 * restoring the painter's hint afterwards.
 */
#include "CDibBitmap.h"

#include <QPainter>

#include "CSkinResources.h"

namespace {
constexpr int kKindBitmap = 2;
}

BOOL CDibBitmap::LoadBitmap(UINT nID) {
    CSkinResources::Init();
    return Take(CSkinResources::BitmapPath(static_cast<int>(nID)), nID, QString());
}

BOOL CDibBitmap::LoadBitmap(const QString& strName) { return Take(strName, 0, strName); }

BOOL CDibBitmap::Take(const QString& strPath, UINT nID, const QString& strName) {
    QImage image(strPath);
    // A failed decode returns before any member changes, so an earlier bitmap stays.
    if (image.isNull()) return FALSE;
    // RGB32 drops any alpha, so the bitmap draws opaque.
    m_image = image.convertToFormat(QImage::Format_RGB32);
    m_nKind = kKindBitmap;
    m_nResId = nID;
    m_strResName = strName;
    m_bLoaded = TRUE;
    return TRUE;
}

void CDibBitmap::Unload() {
    if (!m_bLoaded) return;
    m_strResName.clear();
    m_image = QImage();
    m_nResId = 0;
    m_nKind = 0;
    m_bLoaded = FALSE;
}

BOOL CDibBitmap::Draw(QPainter* pDC, const QRect* pDst, const QRect* pSrc) const {
    // No bitmap or no painter still reports success.
    if (!m_bLoaded || pDC == nullptr) return TRUE;
    QRect dst = pDst != nullptr ? *pDst : GetRect();
    QRect src = pSrc != nullptr ? *pSrc : GetRect();
    if (dst.isEmpty() || src.isEmpty()) return TRUE;
    // Skips drawing when the clip box misses the destination; the result is TRUE either way.
    if (pDC->hasClipping() && !pDC->clipBoundingRect().toAlignedRect().intersects(dst)) return TRUE;
    // A bitmap blit in COLORONCOLOR mode: no smoothing.
    bool smooth = pDC->testRenderHint(QPainter::SmoothPixmapTransform);
    pDC->setRenderHint(QPainter::SmoothPixmapTransform, false);
    pDC->drawImage(dst, m_image, src);
    pDC->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    return TRUE;
}
