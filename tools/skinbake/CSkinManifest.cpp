/*
 * Reads the tab-separated skin manifest into SkinRow values and checks each row against the rules
 * the baker relies on. Parse skips blank lines and lines starting with '#', requires the first
 * other line to be the exact column header, and then hands each line to ParseRow, which appends a
 * row only when all its cells are valid. After each row Parse rejects a second row with the same
 * output file or the same slot. The first error stops parsing and leaves m_error as "line:
 * message".
 */
#include "CSkinManifest.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace skinbake {

namespace {

// The header must match these names exactly and in this order, and every row must have this many
// cells.
const QStringList kColumns = {"kind", "id", "size", "frames", "slot", "drawn_by", "basis",
                              "alpha", "ground", "source", "variant"};

// Accepts only an integer within lo..hi inclusive and leaves out untouched otherwise.
bool ParseInt(const QString& text, int lo, int hi, int* out) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lo || value > hi) {
        return false;
    }
    *out = value;
    return true;
}

}  // namespace

QString SkinRow::FileName() const {
    switch (kind) {
    case SkinKind::Png:
        return QStringLiteral("png/%1.png").arg(id);
    case SkinKind::Bitmap:
        return QStringLiteral("bitmap/%1.png").arg(id);
    case SkinKind::Icon:
        // Icons add their width to the name, so one id can be baked at several sizes: id 5 at
        // 32x32 becomes icon/5_32.png.
        return QStringLiteral("icon/%1_%2.png").arg(id).arg(size.width());
    }
    return {};
}

QString CSkinManifest::KindName(SkinKind kind) {
    switch (kind) {
    case SkinKind::Png:
        return QStringLiteral("png");
    case SkinKind::Bitmap:
        return QStringLiteral("bitmap");
    case SkinKind::Icon:
        return QStringLiteral("icon");
    }
    return {};
}

bool CSkinManifest::Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
        return false;
    }
    if (!Parse(QString::fromUtf8(file.readAll()))) {
        m_error = path + QStringLiteral(":") + m_error;
        return false;
    }
    return true;
}

bool CSkinManifest::Parse(const QString& text) {
    m_rows.clear();
    m_error.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool haveHeader = false;
    QSet<QString> files;
    QSet<int> usedSlots;
    for (int i = 0; i < lines.size(); ++i) {
        const int line = i + 1;
        const QString raw = lines[i];
        // A '#' only marks a comment in the first column; lines are numbered from 1 for messages.
        if (raw.trimmed().isEmpty() || raw.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList cells = raw.split(QLatin1Char('\t'));
        if (!haveHeader) {
            if (cells != kColumns) {
                return Fail(line, QStringLiteral("the header must name the columns: ") + kColumns.join(QLatin1Char(' ')));
            }
            haveHeader = true;
            continue;
        }
        if (!ParseRow(cells, line)) {
            return false;
        }
        const SkinRow& row = m_rows.back();
        // Duplicates are found by output file, so two icon rows with the same id are allowed when
        // their sizes differ.
        if (files.contains(row.FileName())) {
            return Fail(line, QStringLiteral("a second row for %1").arg(row.FileName()));
        }
        files.insert(row.FileName());
        if (row.slot >= 0) {
            if (usedSlots.contains(row.slot)) {
                return Fail(line, QStringLiteral("slot %1 is taken by an earlier row").arg(row.slot));
            }
            usedSlots.insert(row.slot);
        }
    }
    if (!haveHeader) {
        return Fail(0, QStringLiteral("no header line"));
    }
    return true;
}

bool CSkinManifest::ParseRow(const QStringList& cells, int line) {
    if (cells.size() != kColumns.size()) {
        return Fail(line, QStringLiteral("%1 cells, expected %2").arg(cells.size()).arg(kColumns.size()));
    }
    SkinRow row;
    row.line = line;
    const QString& kind = cells[0];
    if (kind == QLatin1String("png")) {
        row.kind = SkinKind::Png;
    } else if (kind == QLatin1String("bitmap")) {
        row.kind = SkinKind::Bitmap;
    } else if (kind == QLatin1String("icon")) {
        row.kind = SkinKind::Icon;
    } else {
        return Fail(line, QStringLiteral("unknown kind \"%1\"").arg(kind));
    }
    if (!ParseInt(cells[1], 1, 65535, &row.id)) {
        return Fail(line, QStringLiteral("bad resource id \"%1\"").arg(cells[1]));
    }
    static const QRegularExpression sizeRe(QStringLiteral("^([0-9]{1,4})x([0-9]{1,4})$"));
    const QRegularExpressionMatch size = sizeRe.match(cells[2]);
    // Each side has one to four digits and neither may be zero.
    if (!size.hasMatch() || size.captured(1).toInt() == 0 || size.captured(2).toInt() == 0) {
        return Fail(line, QStringLiteral("bad size \"%1\" (WxH)").arg(cells[2]));
    }
    row.size = QSize(size.captured(1).toInt(), size.captured(2).toInt());
    // The width must split into equal frames: 48x16 with 3 frames gives 16-pixel frames, while 50
    // with 3 is rejected.
    if (!ParseInt(cells[3], 1, 64, &row.frames) || row.size.width() % row.frames != 0) {
        return Fail(line, QStringLiteral("frames \"%1\" do not divide the width %2").arg(cells[3]).arg(row.size.width()));
    }
    if (cells[4] == QLatin1String("-")) {
        row.slot = -1;
    } else if (!ParseInt(cells[4], 0, 1023, &row.slot)) {
        return Fail(line, QStringLiteral("bad slot \"%1\"").arg(cells[4]));
    }
    // Png rows must have a slot and bitmap and icon rows must have "-".
    if ((row.kind == SkinKind::Png) != (row.slot >= 0)) {
        return Fail(line, QStringLiteral("png rows and only they have a slot"));
    }
    if (row.kind == SkinKind::Icon && row.size.width() != row.size.height()) {
        return Fail(line, QStringLiteral("icons are square"));
    }
    row.drawnBy = cells[5];
    row.basis = cells[6];
    if (row.basis != QLatin1String("given") && row.basis != QLatin1String("fitted") &&
        row.basis != QLatin1String("placeholder")) {
        return Fail(line, QStringLiteral("basis must be given, fitted or placeholder"));
    }
    if (cells[7] != QLatin1String("yes") && cells[7] != QLatin1String("no")) {
        return Fail(line, QStringLiteral("alpha must be yes or no"));
    }
    row.alpha = cells[7] == QLatin1String("yes");
    if (row.kind == SkinKind::Bitmap && row.alpha) {
        return Fail(line, QStringLiteral("bitmaps have no alpha channel"));
    }
    row.ground = cells[8];
    // The ground is either one #rrggbb colour or png: with one to four ids separated by commas.
    static const QRegularExpression groundRe(QStringLiteral("^(#[0-9a-fA-F]{6}|png:[0-9]+(,[0-9]+){0,3})$"));
    if (!groundRe.match(row.ground).hasMatch()) {
        return Fail(line, QStringLiteral("ground must be #rrggbb or png:<id>[,<id>...]"));
    }
    // Only images with alpha may name button faces as their ground; one without alpha is flattened
    // onto this colour by the baker.
    if (!row.alpha && !row.ground.startsWith(QLatin1Char('#'))) {
        return Fail(line, QStringLiteral("an image without alpha needs a colour as ground"));
    }
    // Sources are lower-case relative paths ending in .svg, and ".." is refused so that no source
    // reaches outside the SVG folder.
    static const QRegularExpression sourceRe(QStringLiteral("^[a-z0-9][a-z0-9_./-]*\\.svg$"));
    // Several layers are joined with '+', bottom layer first.
    row.sources = cells[9].split(QLatin1Char('+'));
    for (const QString& source : row.sources) {
        if (!sourceRe.match(source).hasMatch() || source.contains(QLatin1String(".."))) {
            return Fail(line, QStringLiteral("bad source \"%1\"").arg(source));
        }
    }
    // A "-" variant becomes empty, which the baker reads as no words at all.
    row.variant = cells[10] == QLatin1String("-") ? QString() : cells[10];
    m_rows.push_back(row);
    return true;
}

bool CSkinManifest::Fail(int line, const QString& what) {
    m_error = QStringLiteral("%1: %2").arg(line).arg(what);
    return false;
}

}  // namespace skinbake
