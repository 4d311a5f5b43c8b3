/*
 * Draws every row of a skin manifest onto one image, each row's image enlarged into a cell with a
 * label beneath it. Render first maps the ids of Png rows to their images, because a row whose
 * ground names such ids draws its image over those button faces. It then works in two passes. The
 * layout pass starts a headed line at each change of drawnBy and wraps at the sheet width, which
 * gives the height; the painting pass follows. images must hold one image per manifest row, in the
 * same order.
 */
#include "CContactSheet.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <map>

namespace skinbake {

namespace {

constexpr int kSheetWidth = 1800;
constexpr int kGap = 12;
constexpr int kLabel = 14;
const QColor kSheetColour(0x26, 0x26, 0x26);

// Small images are enlarged most. A longest side up to 24 gives 3x (16x16 becomes 48x48), up to 64
// gives 2x, and anything larger stays as it is.
int Zoom(const QSize& size) {
    const int longest = std::max(size.width(), size.height());
    if (longest <= 24) {
        return 3;
    }
    return longest <= 64 ? 2 : 1;
}

QImage Scaled(const QImage& image, int zoom) {
    // Nearest-neighbour scaling, so each source pixel becomes a sharp zoom-by-zoom block.
    return image.scaled(image.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// One cell: the image (or, for an icon shown on button faces, the four
// button looks) over its ground, enlarged.
QImage Cell(const SkinRow& row, const QImage& image, const std::map<int, QImage>& pngs) {
    // Placeholder rows are never enlarged.
    const int zoom = row.basis == QLatin1String("placeholder") ? 1 : Zoom(row.FrameSize());
    if (!row.ground.startsWith(QLatin1String("png:"))) {
        // The cell has the row's size, not the image's. The image is drawn at the top-left over
        // the ground colour, and anything beyond the cell is cut off.
        QImage cell(row.size, QImage::Format_ARGB32_Premultiplied);
        cell.fill(QColor(row.ground));
        QImage shown = image;
        if (row.variant.contains(QLatin1String("@mask=#000000"))) {
            // As the program shows it: black keyed out.
            shown = image.convertToFormat(QImage::Format_ARGB32);
            // Every pixel whose RGB is 0 becomes fully transparent whatever its alpha, so the
            // ground colour shows there.
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    if ((shown.pixel(x, y) & 0xFFFFFF) == 0) {
                        shown.setPixel(x, y, 0);
                    }
                }
            }
        }
        QPainter(&cell).drawImage(0, 0, shown);
        return Scaled(cell, zoom);
    }
    std::vector<QImage> faces;
    // The ids after "png:" are comma-separated; ids without a matching Png row are skipped.
    for (const QString& id : row.ground.mid(4).split(QLatin1Char(','))) {
        const auto face = pngs.find(id.toInt());
        if (face != pngs.end()) {
            faces.push_back(face->second);
        }
    }
    // With no face to draw on, the image is shown alone, without a ground.
    if (faces.empty()) {
        return Scaled(image, zoom);
    }
    // There are four looks, one per face in order: as is, 20 brighter, 20 darker, and greyed then
    // 15 darker. Faces after the fourth reuse the last look.
    const QImage looks[4] = {image, CContactSheet::Brightened(image, 20), CContactSheet::Brightened(image, -20),
                             CContactSheet::Brightened(CContactSheet::Greyed(image), -15)};
    QSize button = faces.front().size().expandedTo(image.size());
    const int count = int(faces.size());
    // Faces sit side by side with 2-pixel gaps: three faces with a 40x30 button give 40*3 + 2*2 =
    // 124 by 30.
    QImage cell(QSize(button.width() * count + 2 * (count - 1), button.height()), QImage::Format_ARGB32_Premultiplied);
    cell.fill(QColor(0x37, 0x37, 0x37));
    QPainter painter(&cell);
    for (int i = 0; i < count; ++i) {
        const QRect rect(i * (button.width() + 2), 0, button.width(), button.height());
        // Each face is stretched to the button size, which is at least the image's size on both
        // axes.
        painter.drawImage(rect, faces[size_t(i)]);
        const QImage& look = looks[std::min(i, 3)];
        // The icon is centred on each face; on the third face it is moved one pixel right and
        // down.
        const QPoint shift = i == 2 ? QPoint(1, 1) : QPoint(0, 0);
        painter.drawImage(rect.topLeft() + QPoint((button.width() - image.width()) / 2,
                                                  (button.height() - image.height()) / 2) + shift,
                          look);
    }
    painter.end();
    // The zoom follows the button size, not the row's frame size.
    return Scaled(cell, Zoom(button));
}

}  // namespace

QImage CContactSheet::Brightened(const QImage& image, int amount) {
    // Each colour channel moves by amount and is clamped to 0..255, with alpha kept. Converting to
    // non-premultiplied ARGB32 first keeps the shift independent of alpha.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(std::clamp(qRed(p) + amount, 0, 255), std::clamp(qGreen(p) + amount, 0, 255),
                            std::clamp(qBlue(p) + amount, 0, 255), qAlpha(p));
        }
    }
    return out;
}

QImage CContactSheet::Greyed(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            // The integer weights sum to 1024, so white stays white: (306 + 601 + 117) * 255 /
            // 1024 = 255.
            const int grey = (306 * qRed(p) + 601 * qGreen(p) + 117 * qBlue(p)) / 1024;
            line[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
    return out;
}

QImage CContactSheet::Render(const CSkinManifest& manifest, const std::vector<QImage>& images) {
    const std::vector<SkinRow>& rows = manifest.Rows();
    std::map<int, QImage> pngs;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind == SkinKind::Png) {
            // The map is keyed by the Png row's id for Cell's faces. A later row with the same id
            // replaces an earlier one.
            pngs[rows[i].id] = images[i];
        }
    }
    // Lay the cells out first to know the height.
    struct Placed {
        QImage cell;
        QPoint at;
        QString label;
        QString heading;  // non-empty at the first cell of a group
    };
    std::vector<Placed> placed;
    int x = kGap;
    int y = kGap;
    int rowHeight = 0;
    QString group;
    for (size_t i = 0; i < rows.size(); ++i) {
        const SkinRow& row = rows[i];
        Placed p{Cell(row, images[i], pngs), {}, {}, {}};
        // The label is the first letter of the kind's name, the id, the slot when it is set, and
        // the width for icons.
        p.label = CSkinManifest::KindName(row.kind).left(1) + QString::number(row.id) +
                  (row.slot >= 0 ? QStringLiteral(" s%1").arg(row.slot) : QString()) +
                  (row.kind == SkinKind::Icon ? QStringLiteral(" %1px").arg(row.size.width()) : QString());
        // A cell narrower than 60 still takes 60 pixels, so its label has room.
        const int width = std::max(p.cell.width(), 60);
        // A new drawnBy value starts a new line below the previous one and leaves room for the
        // heading. For a named first group, its cells start at y = 12 + 14 + 4 = 30.
        if (row.drawnBy != group) {
            group = row.drawnBy;
            p.heading = group;
            x = kGap;
            y += rowHeight + (placed.empty() ? 0 : kGap) ;
            rowHeight = 0;
            y += kLabel + 4;
        } else if (x + width > kSheetWidth - kGap) {
            x = kGap;
            y += rowHeight;
            rowHeight = 0;
        }
        p.at = QPoint(x, y);
        x += width + kGap;
        // A line's height is its tallest cell plus the label and gap below it.
        rowHeight = std::max(rowHeight, p.cell.height() + kLabel + kGap);
        placed.push_back(p);
    }
    // Layout is finished, so the height is known: the last line's top plus its height and a bottom
    // margin.
    QImage sheet(kSheetWidth, y + rowHeight + kGap, QImage::Format_RGB32);
    sheet.fill(kSheetColour);
    QPainter painter(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    for (const Placed& p : placed) {
        if (!p.heading.isEmpty()) {
            painter.setPen(QColor(0x00, 0x94, 0xFF));
            // The heading sits 6 pixels above its first cell, in the space the layout left for it.
            painter.drawText(QPoint(kGap, p.at.y() - 6), p.heading);
        }
        painter.drawImage(p.at, p.cell);
        painter.setPen(QColor(0xB0, 0xB0, 0xB0));
        // The label's baseline is 11 pixels below the cell, matching the 11-pixel font.
        painter.drawText(QPoint(p.at.x(), p.at.y() + p.cell.height() + 11), p.label);
    }
    return sheet;
}

}  // namespace skinbake
