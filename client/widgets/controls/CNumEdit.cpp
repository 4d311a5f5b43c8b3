/*
 * Keeps a line edit to decimal digits within a range. keyPressEvent drops non-digit keys and hands
 * each digit to ReplacedByMax, which builds the text the key would produce and puts the maximum in
 * instead when that text reads above the maximum. focusOutEvent clamps the finished text to the
 * range. Both read the text through ReadNumber and compare as unsigned 32-bit values, so a
 * negative reading ranks above any non-negative bound.
 */
#include "CNumEdit.h"

#include <QKeyEvent>
#include <cstdint>
#include <limits>

int CNumEdit::ReadNumber(const QString& strText) {
    qsizetype i = 0;
    while (i < strText.size() && (strText[i] == QLatin1Char(' ') || strText[i] == QLatin1Char('\t'))) ++i;
    bool negative = false;
    if (i < strText.size() && (strText[i] == QLatin1Char('-') || strText[i] == QLatin1Char('+')))
        negative = strText[i++] == QLatin1Char('-');
    int64_t value = 0;
    // The cap is 2^31, one past INT_MAX, so "-2147483648" and longer negatives still reach INT_MIN
    // after negation.
    const int64_t limit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < strText.size() && strText[i] >= QLatin1Char('0') && strText[i] <= QLatin1Char('9'); ++i)
        value = std::min(limit, value * 10 + (strText[i].unicode() - '0'));
    if (negative) return static_cast<int>(-value);
    // A positive reading of 2^31 is cut back to INT_MAX.
    return static_cast<int>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

bool CNumEdit::ReplacedByMax(QChar ch) {
    QString text = this->text().left(255);
    QString candidate;
    if (!hasSelectedText()) {
        candidate = text;
        // The cursor is clamped because the text was cut to 255 characters.
        candidate.insert(std::min<qsizetype>(cursorPosition(), candidate.size()), ch);
    } else if (selectedText().size() == 1) {
        candidate = text;
        candidate.replace(selectionStart(), 1, ch);
    } else {
        // A selection of two or more characters is not previewed; the key goes on to QLineEdit.
        return false;
    }
    // Example: maximum 100, text "10", cursor at the end, '5' typed: "105" reads 105 > 100, so the
    // text becomes "100" and the key is dropped.
    if (static_cast<uint32_t>(ReadNumber(candidate)) <= static_cast<uint32_t>(m_nMax)) return false;
    setText(QString::number(m_nMax));
    return true;
}

void CNumEdit::keyPressEvent(QKeyEvent* event) {
    QString typed = event->text();
    // Keys held with Ctrl, Alt or Meta count as not printable and go to QLineEdit, so its
    // shortcuts keep working.
    bool printable = typed.size() == 1 && typed[0].isPrint() &&
                     (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (!printable) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QChar ch = typed[0];
    // Accepting the dropped key keeps it from travelling to the parent widget.
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9') || ReplacedByMax(ch)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CNumEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    auto value = static_cast<uint32_t>(ReadNumber(text()));
    // Example: range 1..60, empty text reads 0 and becomes "1"; "-5" reads 4294967291 unsigned and
    // becomes "60".
    if (value <= static_cast<uint32_t>(m_nMin))
        setText(QString::number(m_nMin));
    else if (value >= static_cast<uint32_t>(m_nMax))
        setText(QString::number(m_nMax));
}
