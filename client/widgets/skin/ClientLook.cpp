/*
 * Sets the client's style and fonts, and converts LOGFONT cell heights to Qt pixel sizes and back
 * with Tahoma's 2048/2472 ratio.
 */
#include "ClientLook.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>

#include "CDebugLog.h"

namespace {
const char* const kTahomaFiles[] = {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"};
// Control text of the dialogs: Tahoma of cell height 13.
constexpr int kControlFontHeight = 13;

// Thresholds, not exact weights: 550 maps to Medium, anything under 500 to Normal.
QFont::Weight WeightOf(int nWeight) {
    if (nWeight >= 700) return QFont::Bold;
    if (nWeight >= 600) return QFont::DemiBold;
    if (nWeight >= 500) return QFont::Medium;
    return QFont::Normal;
}
}  // namespace

// Example: height 13 gives 13 * 2048 / 2472 = 10.77, rounded to 11; the sign is ignored.
int LogFontPixelSize(int nHeight) { return static_cast<int>(std::lround(std::abs(nHeight) * 2048.0 / 2472.0)); }

QFont LogFont(int nHeight, int nWeight, const QString& strFace) {
    QFont font(strFace);
    font.setPixelSize(std::max(1, LogFontPixelSize(nHeight)));
    font.setWeight(WeightOf(nWeight));
    return font;
}

int TextCellHeight(const QFont& font) {
    QFontMetrics fm(font);
    // The reverse ratio: pixel size 11 gives 13.28, rounded to 13. A font set by point size has no
    // pixel size and falls back to Qt's height.
    int cell = font.pixelSize() > 0 ? static_cast<int>(std::lround(font.pixelSize() * 2472.0 / 2048.0)) : 0;
    return std::max(cell, fm.height());
}

int TextExternalLeading(const QFont& font) { return std::max(0, QFontMetrics(font).leading()); }

void SetupClientLook(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const char* file : kTahomaFiles) {
        // A missing or rejected font file is only logged, and setup continues.
        if (!QFile::exists(QString::fromLatin1(file)) || QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0)
            g_DebugLog.Trace("[WARN]font %s not available\n", file);
    }
    QApplication::setFont(LogFont(kControlFontHeight, 400));
}
