// The skin manifest: one row per baked image, read from a tab-separated
// file (see client/res/skin/manifest.tsv for the columns).
#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

namespace skinbake {

enum class SkinKind { Png, Bitmap, Icon };

struct SkinRow {
    int line = 0;          // line in the manifest, for messages
    SkinKind kind = SkinKind::Png;
    int id = 0;            // resource id
    QSize size;            // the whole image (all frames side by side)
    int frames = 1;        // equal frames side by side
    int slot = -1;         // skin slot, -1 when none
    QString drawnBy;
    QString basis;         // given, fitted or placeholder
    bool alpha = true;     // written with an alpha channel
    QString ground;        // what it is drawn on: #rrggbb, or png:<ids> of the button faces
    QStringList sources;   // SVG layers, bottom first
    QString variant;       // presets and tokens, '|' between frames

    QSize FrameSize() const { return {size.width() / frames, size.height()}; }
    // Path of the baked file relative to the output folder and the .qrc.
    QString FileName() const;
};

class CSkinManifest {
public:
    // Reads the manifest; false with Error() set on the first bad line.
    bool Load(const QString& path);
    bool Parse(const QString& text);

    const std::vector<SkinRow>& Rows() const { return m_rows; }
    const QString& Error() const { return m_error; }

    static QString KindName(SkinKind kind);

private:
    bool ParseRow(const QStringList& cells, int line);
    bool Fail(int line, const QString& what);

    std::vector<SkinRow> m_rows;
    QString m_error;
};

}  // namespace skinbake
