#pragma once
// The style of converted menus: a proxy over Fusion that sizes menu items
// from the sizes CMenuXP stored with the menu, paints each item through a
// buffer with CXPMenuItem, the empty parts in the items' background and the
// frame one pixel wide in 0x5A5A5A. It also takes the typed characters of
// the menus it is set on (CMenuXP::OnMenuChar): a character that names an
// item chooses it (a sub-menu opens), any other is swallowed.
//
// Life: one object, made on the first conversion, owned by the application
// object; set on each converted QMenu, never owned by it. GUI thread only.
#include <QProxyStyle>

class QMenu;

class CMenuXPStyle : public QProxyStyle {
    Q_OBJECT

public:
    static CMenuXPStyle* Instance();

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;

    static constexpr unsigned kFrameColor = 0x5A5A5A;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CMenuXPStyle();
    static bool Converted(const QWidget* widget);
    // The background an item leaves uncovered: the colour right of the band.
    static QColor Background();
};
