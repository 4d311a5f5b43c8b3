// Renders manifest rows to images: each frame of a row is its SVG layers
// drawn with that frame's variant, the frames side by side.
#pragma once

#include <QImage>
#include <QString>
#include <map>
#include <memory>

#include "CSkinManifest.h"
#include "CSvgTemplate.h"

namespace skinbake {

class CSkinBaker {
public:
    explicit CSkinBaker(QString svgDir);

    bool Bake(const SkinRow& row, QImage* image);
    // Bakes every row into outDir (png/, bitmap/, icon/) and writes
    // outDir/skin.qrc listing them; images gets each row's image in order.
    bool BakeAll(const CSkinManifest& manifest, const QString& outDir, std::vector<QImage>* images);

    const QString& Error() const { return m_error; }

private:
    struct FrameSettings {
        TokenMap tokens;
        TokenMap options;  // keys that start with '@': processing, not drawing
    };

    const CSvgTemplate* Template(const QString& source);
    bool ResolveVariant(const SkinRow& row, std::vector<FrameSettings>* frames);
    bool ApplyWords(const QString& words, const std::vector<const CSvgTemplate*>& layers, FrameSettings* out);
    bool RenderFrame(const SkinRow& row, const std::vector<const CSvgTemplate*>& layers,
                     const FrameSettings& settings, QImage* frame);
    bool WriteQrc(const CSkinManifest& manifest, const QString& outDir);
    bool Fail(const SkinRow& row, const QString& what);

    QString m_svgDir;
    std::map<QString, std::unique_ptr<CSvgTemplate>> m_templates;
    QString m_error;
};

}  // namespace skinbake
