/*
 * Holds one SVG text with {{name}} and {{name|default}} tokens and the presets named in its
 * skinbake comment. Parse checks every token and reads the presets up front, so Instantiate can
 * only fail on a token that has neither a value nor a default. Instantiate copies the text
 * unchanged between tokens and puts in each token's value or default.
 */
#include "CSvgTemplate.h"

#include <QFile>
#include <QRegularExpression>

namespace skinbake {

namespace {

const QRegularExpression& TokenRe() {
    // The name may hold no brace or '|', and the default no brace; a default containing '|' is
    // kept in the default.
    static const QRegularExpression re(QStringLiteral("\\{\\{([^{}|]*)(?:\\|([^{}]*))?\\}\\}"));
    return re;
}

}  // namespace

bool CSvgTemplate::IsValidName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[a-z][a-z0-9_]*$"));
    return re.match(name).hasMatch();
}

bool CSvgTemplate::IsValidValue(const QString& value) {
    static const QRegularExpression re(QStringLiteral("^[#A-Za-z0-9.,:_ -]*$"));
    return re.match(value).hasMatch();
}

bool CSvgTemplate::Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
        return false;
    }
    if (!Parse(QString::fromUtf8(file.readAll()))) {
        m_error = path + QStringLiteral(": ") + m_error;
        return false;
    }
    return true;
}

bool CSvgTemplate::Parse(const QString& text) {
    m_text = text;
    m_presets.clear();
    m_error.clear();
    QRegularExpressionMatchIterator it = TokenRe().globalMatch(m_text);
    while (it.hasNext()) {
        const QRegularExpressionMatch token = it.next();
        // An absent default captures as empty, and the value pattern accepts an empty string.
        if (!IsValidName(token.captured(1)) || !IsValidValue(token.captured(2))) {
            m_error = QStringLiteral("bad token %1").arg(token.captured(0));
            return false;
        }
    }
    return ParsePresets();
}

bool CSvgTemplate::ParsePresets() {
    // Only the first skinbake comment is read, and the text up to the first "-->" after it.
    const qsizetype start = m_text.indexOf(QLatin1String("<!-- skinbake"));
    if (start < 0) {
        return true;
    }
    const qsizetype end = m_text.indexOf(QLatin1String("-->"), start);
    if (end < 0) {
        m_error = QStringLiteral("the preset comment is not closed");
        return false;
    }
    // Skips the 13 characters of the comment opener.
    const QString block = m_text.mid(start + 13, end - start - 13);
    for (const QString& raw : block.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString name = line.left(colon).trimmed();
        if (colon < 0 || !IsValidName(name)) {
            m_error = QStringLiteral("bad preset line \"%1\"").arg(line);
            return false;
        }
        // A preset name given on two lines merges its settings into one map, with later values
        // winning.
        TokenMap& preset = m_presets[name];
        for (const QString& word : line.mid(colon + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const qsizetype eq = word.indexOf(QLatin1Char('='));
            const QString key = word.left(eq);
            const QString value = word.mid(eq + 1);
            if (eq < 0 || !IsValidName(key) || !IsValidValue(value)) {
                m_error = QStringLiteral("bad setting \"%1\" in preset %2").arg(word, name);
                return false;
            }
            preset.insert(key, value);
        }
    }
    return true;
}

bool CSvgTemplate::Instantiate(const TokenMap& values, QByteArray* svg, QString* error) const {
    QString out;
    out.reserve(m_text.size());
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = TokenRe().globalMatch(m_text);
    while (it.hasNext()) {
        const QRegularExpressionMatch token = it.next();
        out += QStringView(m_text).mid(done, token.capturedStart() - done);
        done = token.capturedEnd();
        const QString name = token.captured(1);
        const auto value = values.constFind(name);
        if (value != values.constEnd()) {
            out += value.value();
        } else if (token.capturedLength(2) > 0 || token.captured(0).contains(QLatin1Char('|'))) {
            out += token.captured(2);
        } else {
            *error = QStringLiteral("no value for {{%1}}").arg(name);
            return false;
        }
    }
    out += QStringView(m_text).mid(done);
    *svg = out.toUtf8();
    return true;
}

}  // namespace skinbake
