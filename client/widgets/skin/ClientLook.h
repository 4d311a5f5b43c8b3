#pragma once
// The client's look: style "Fusion" always, Tahoma from the wine fonts
// (added to the application, as they sit outside fontconfig), Chinese
// characters from fontconfig's fallback (WenQuanYi Micro Hei), and the
// original's font sizes. Called once after the QApplication is made, by
// the program and by the test harness alike.
#include <QFont>

class QApplication;

void SetupClientLook(QApplication& app);

// The font of a LOGFONT of cell height h and weight 400/500/600/700:
// pixel size round(h * 2048 / 2472) (Tahoma's em square against its cell),
// Normal/Medium/DemiBold/Bold.
QFont LogFont(int nHeight, int nWeight, const QString& strFace = QStringLiteral("Tahoma"));
int LogFontPixelSize(int nHeight);
// A font's text height as the original's text metrics gave it (the cell
// height: 13 for the control font), which controls sized their rows by;
// Qt's own height of the same font is smaller. At least Qt's height.
int TextCellHeight(const QFont& font);
// The external leading of those metrics: never negative.
int TextExternalLeading(const QFont& font);
