#pragma once
// A bitmap of the program's resources (the baked skin's bitmaps,
// CSkinResources::BitmapPath) that knows its size and draws itself
// stretched without smoothing, pixel for pixel as a bitmap blit would. The
// splitter bars draw their grips with it.
//
// Life: a member of its window; loaded once, held until Unload or
// destruction. A failed load leaves an earlier bitmap in place. GUI thread.
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include "WinTypes.h"

class QPainter;

class CDibBitmap {
public:
    CDibBitmap() = default;
    virtual ~CDibBitmap() { Unload(); }

    // The bitmap resource of that id; FALSE (nothing changed) when it is
    // missing or does not decode.
    BOOL LoadBitmap(UINT nID);
    // The same for a resource or file path.
    BOOL LoadBitmap(const QString& strName);
    void Unload();

    BOOL IsLoaded() const { return m_bLoaded; }
    int GetWidth() const { return m_bLoaded ? m_image.width() : 0; }
    int GetHeight() const { return m_bLoaded ? m_image.height() : 0; }
    QSize GetSize() const { return QSize(GetWidth(), GetHeight()); }
    QRect GetRect() const { return QRect(QPoint(0, 0), GetSize()); }
    UINT GetResourceId() const { return m_nResId; }
    int GetKind() const { return m_nKind; }
    const QImage& Image() const { return m_image; }

    // Stretches the source part (default: all) onto the destination
    // (default: the bitmap's own rectangle) when that is visible in the
    // painter's clip; nothing when empty. TRUE.
    BOOL Draw(QPainter* pDC, const QRect* pDst = nullptr, const QRect* pSrc = nullptr) const;

private:
    BOOL Take(const QString& strPath, UINT nID, const QString& strName);

    BOOL m_bLoaded = FALSE;
    int m_nKind = 0;  // 2 (a bitmap resource) while loaded
    UINT m_nResId = 0;
    QString m_strResName;
    QImage m_image;
};
