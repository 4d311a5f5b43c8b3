/*
 * Bakes each manifest row into one image by drawing its SVG layers once per frame and placing the
 * frames side by side, then writes the PNGs and a skin.qrc. Templates are loaded once per source
 * path and cached in m_templates for the whole run. ResolveVariant turns the row's variant text
 * into one FrameSettings per frame, RenderFrame draws one frame from those settings, and Bake
 * assembles the strip and applies the alpha, ground and mask rules. Every failing step leaves its
 * message in m_error, which Fail prefixes with the manifest line, kind and id.
 */
#include "CSkinBaker.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <algorithm>

namespace skinbake {

CSkinBaker::CSkinBaker(QString svgDir) : m_svgDir(std::move(svgDir)) {}

// Returns the cached template for a source path, loading and parsing it on first use; on a load
// failure nothing is cached and nullptr is returned with the template's error in m_error.
const CSvgTemplate* CSkinBaker::Template(const QString& source) {
    auto found = m_templates.find(source);
    if (found != m_templates.end()) {
        return found->second.get();
    }
    auto svg = std::make_unique<CSvgTemplate>();
    if (!svg->Load(QDir(m_svgDir).filePath(source))) {
        m_error = svg->Error();
        return nullptr;
    }
    return m_templates.emplace(source, std::move(svg)).first->second.get();
}

// Applies space-separated words in order, so a later word overrides an earlier one on the same
// key. A word with '=' sets a token, or an option when its key starts with '@'. Any other word is
// a preset name, merged from every layer that defines it, with later layers winning on shared
// keys. A preset that no layer has is an error.
bool CSkinBaker::ApplyWords(const QString& words, const std::vector<const CSvgTemplate*>& layers,
                            FrameSettings* out) {
    for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            const QString key = word.left(eq);
            const QString value = word.mid(eq + 1);
            const bool option = key.startsWith(QLatin1Char('@'));
            if (!CSvgTemplate::IsValidName(option ? key.mid(1) : key) || !CSvgTemplate::IsValidValue(value)) {
                m_error = QStringLiteral("bad setting \"%1\"").arg(word);
                return false;
            }
            (option ? out->options : out->tokens).insert(option ? key.mid(1) : key, value);
            continue;
        }
        bool known = false;
        for (const CSvgTemplate* layer : layers) {
            if (layer->HasPreset(word)) {
                known = true;
                const TokenMap& preset = layer->Preset(word);
                for (auto it = preset.constBegin(); it != preset.constEnd(); ++it) {
                    out->tokens.insert(it.key(), it.value());
                }
            }
        }
        if (!known) {
            m_error = QStringLiteral("no layer has the preset \"%1\"").arg(word);
            return false;
        }
    }
    return true;
}

// Loading every layer here also fills the template cache, so Bake can call Template again without
// a failure check.
bool CSkinBaker::ResolveVariant(const SkinRow& row, std::vector<FrameSettings>* frames) {
    std::vector<const CSvgTemplate*> layers;
    for (const QString& source : row.sources) {
        const CSvgTemplate* layer = Template(source);
        if (layer == nullptr) {
            return false;
        }
        layers.push_back(layer);
    }
    // "common : frame 0 | frame 1 | ...": the common words apply first to
    // every frame.
    QString common;
    QString perFrame = row.variant;
    const qsizetype colon = perFrame.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        common = perFrame.left(colon);
        perFrame = perFrame.mid(colon + 1);
    }
    // An empty variant still splits into one empty segment, so such a row gets frames with only
    // common words applied.
    QStringList segments = perFrame.split(QLatin1Char('|'));
    // One segment serves every frame, so for example "hover" on a 3-frame row acts as
    // "hover|hover|hover".
    if (segments.size() == 1 && row.frames > 1) {
        segments = QStringList(row.frames, segments.front());
    }
    if (segments.size() != row.frames) {
        m_error = QStringLiteral("%1 variants for %2 frames").arg(segments.size()).arg(row.frames);
        return false;
    }
    frames->clear();
    for (const QString& segment : segments) {
        FrameSettings settings;
        // The common words go in before the frame's own words, so the frame's words override them.
        if (!ApplyWords(common, layers, &settings) || !ApplyWords(segment, layers, &settings)) {
            return false;
        }
        frames->push_back(settings);
    }
    return true;
}

bool CSkinBaker::RenderFrame(const SkinRow& row, const std::vector<const CSvgTemplate*>& layers,
                             const FrameSettings& settings, QImage* frame) {
    const QSize size = row.FrameSize();
    // The frame size is known to every layer, so that one drawing serves
    // the same part at several sizes: fw, fh, and fw_1 .. fw_4 (fw - n).
    TokenMap tokens = settings.tokens;
    // For a 16x16 frame this gives fw=16, fw_1=15 up to fw_4=12, and the same for fh. These are
    // inserted after the variant's tokens, so they replace any variant value with the same name.
    for (int n = 0; n <= 4; ++n) {
        const QString suffix = n == 0 ? QString() : QStringLiteral("_%1").arg(n);
        tokens.insert(QStringLiteral("fw") + suffix, QString::number(size.width() - n));
        tokens.insert(QStringLiteral("fh") + suffix, QString::number(size.height() - n));
    }
    *frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
    frame->fill(Qt::transparent);
    QPainter painter(frame);
    for (size_t i = 0; i < layers.size(); ++i) {
        QByteArray svg;
        // Instantiate writes its message into m_error, which is then prefixed with the layer's
        // source path.
        if (!layers[i]->Instantiate(tokens, &svg, &m_error)) {
            m_error = row.sources[int(i)] + QStringLiteral(": ") + m_error;
            return false;
        }
        QSvgRenderer renderer(svg);
        if (!renderer.isValid()) {
            m_error = row.sources[int(i)] + QStringLiteral(": not a valid SVG with these values");
            return false;
        }
        // The first layer fills the frame (an icon drawn once at several
        // sizes); the others keep their own size, centred on whole pixels.
        QRectF target(QPointF(0, 0), QSizeF(size));
        if (i > 0) {
            const QSize own = renderer.viewBox().size();
            if (own.width() > size.width() || own.height() > size.height()) {
                m_error = row.sources[int(i)] + QStringLiteral(" is larger than the frame");
                return false;
            }
            // Integer division keeps the layer on whole pixels: a 9-pixel-wide layer in a
            // 16-pixel-wide frame starts at x = (16 - 9) / 2 = 3.
            target = QRectF((size.width() - own.width()) / 2, (size.height() - own.height()) / 2,
                            own.width(), own.height());
        }
        renderer.render(&painter, target);
    }
    return true;
}

bool CSkinBaker::Bake(const SkinRow& row, QImage* image) {
    std::vector<FrameSettings> frames;
    if (!ResolveVariant(row, &frames)) {
        return Fail(row, m_error);
    }
    std::vector<const CSvgTemplate*> layers;
    for (const QString& source : row.sources) {
        // These lookups always hit the cache because ResolveVariant succeeded, so no entry is
        // null.
        layers.push_back(Template(source));
    }
    QImage strip(row.size, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    const QSize frameSize = row.FrameSize();
    {
        QPainter painter(&strip);
        // Source mode copies each frame's pixels, alpha included, into its own slot without
        // blending.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (int f = 0; f < row.frames; ++f) {
            QImage frame;
            if (!RenderFrame(row, layers, frames[size_t(f)], &frame)) {
                return Fail(row, m_error);
            }
            // Frame f is placed at x = f * frame width, so frame 2 of a 48x16, 3-frame row starts
            // at x = 32.
            painter.drawImage(f * frameSize.width(), 0, frame);
        }
    }
    if (row.alpha) {
        *image = strip.convertToFormat(QImage::Format_ARGB32);
        return true;
    }
    // Without alpha the drawing lies on the ground colour; a mask colour
    // marks what the drawing does not cover (for images shown with a
    // colour key).
    QImage flat(row.size, QImage::Format_RGB32);
    // The manifest accepts rows without alpha only with a #rrggbb ground, so this is always a
    // plain colour.
    flat.fill(QColor(row.ground));
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, strip);
    }
    // The mask option is read from the first frame only and applies to the whole strip.
    const QString mask = frames.front().options.value(QStringLiteral("mask"));
    if (!mask.isEmpty()) {
        const QRgb key = QColor(mask).rgb();
        for (int y = 0; y < flat.height(); ++y) {
            for (int x = 0; x < flat.width(); ++x) {
                // Only fully transparent pixels take the key; partly covered pixels keep their
                // blend with the ground.
                if (qAlpha(strip.pixel(x, y)) == 0) {
                    flat.setPixel(x, y, key);
                }
            }
        }
    }
    *image = flat;
    return true;
}

// Stops at the first row that fails, leaving images with the rows baked before it, and writes
// skin.qrc only after every row has been written.
bool CSkinBaker::BakeAll(const CSkinManifest& manifest, const QString& outDir, std::vector<QImage>* images) {
    images->clear();
    for (const SkinRow& row : manifest.Rows()) {
        QImage image;
        if (!Bake(row, &image)) {
            return false;
        }
        const QString path = QDir(outDir).filePath(row.FileName());
        // Creates the kind's subfolder (png/, bitmap/ or icon/) taken from the file name.
        QDir().mkpath(QFileInfo(path).path());
        QSaveFile file(path);
        QImageWriter writer(&file, "png");
        // QSaveFile replaces the target only on commit, so a failed write leaves any earlier file
        // at that path in place.
        if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit()) {
            return Fail(row, QStringLiteral("cannot write %1").arg(path));
        }
        images->push_back(image);
    }
    return WriteQrc(manifest, outDir);
}

bool CSkinBaker::WriteQrc(const CSkinManifest& manifest, const QString& outDir) {
    QStringList files;
    for (const SkinRow& row : manifest.Rows()) {
        files << row.FileName();
    }
    // Sorting gives the same .qrc text for the same rows whatever their order in the manifest.
    std::sort(files.begin(), files.end());
    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/skin\">\n";
    for (const QString& file : files) {
        qrc += "  <file>" + file.toUtf8() + "</file>\n";
    }
    qrc += "</qresource>\n</RCC>\n";
    QSaveFile out(QDir(outDir).filePath(QStringLiteral("skin.qrc")));
    // A short write counts as a failure, and then commit is never reached.
    if (!out.open(QIODevice::WriteOnly) || out.write(qrc) != qrc.size() || !out.commit()) {
        m_error = QStringLiteral("cannot write skin.qrc in %1").arg(outDir);
        return false;
    }
    return true;
}

bool CSkinBaker::Fail(const SkinRow& row, const QString& what) {
    m_error = QStringLiteral("manifest line %1 (%2 %3): %4")
                  .arg(row.line)
                  .arg(CSkinManifest::KindName(row.kind))
                  .arg(row.id)
                  .arg(what);
    return false;
}

}  // namespace skinbake
