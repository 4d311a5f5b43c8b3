// An SVG source with parameters. Attribute values may hold tokens
// {{name}} or {{name|default}}; a comment at the top names presets, one a
// line, that set several tokens at once:
//
//   <!-- skinbake
//   hover: face=#474747 rim=#0094ff
//   -->
//
// so that the states of one button are one drawing with different values.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace skinbake {

using TokenMap = QMap<QString, QString>;

class CSvgTemplate {
public:
    bool Load(const QString& path);
    bool Parse(const QString& text);

    // The SVG with every token replaced: a value from values, else the
    // token's default. A token with neither is an error.
    bool Instantiate(const TokenMap& values, QByteArray* svg, QString* error) const;

    bool HasPreset(const QString& name) const { return m_presets.contains(name); }
    const TokenMap& Preset(const QString& name) const { return m_presets.find(name).value(); }
    const QString& Error() const { return m_error; }

    // Token values are kept to a plain set of characters, so that no value
    // can close an attribute or add markup.
    static bool IsValidValue(const QString& value);
    static bool IsValidName(const QString& name);

private:
    bool ParsePresets();

    QString m_text;
    QMap<QString, TokenMap> m_presets;
    QString m_error;
};

}  // namespace skinbake
