/*
 * Builds the address edit as four frameless line edits, with dot labels between them, inside one
 * sunken panel. Each field's validator takes 0..255 in up to three digits. User edits reach
 * OnTextEdited, which emits Edited and moves focus on after a third digit. An event filter
 * installed on every field turns a typed dot into a jump to the next field with its text selected.
 */
#include "CIpAddressEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStringList>

CIpAddressEdit::CIpAddressEdit(QWidget* pParent) : QFrame(pParent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
    for (int part = 0; part < 4; ++part) {
        auto* field = new QLineEdit(this);
        field->setValidator(new QIntValidator(0, 255, field));
        field->setMaxLength(3);
        field->setAlignment(Qt::AlignCenter);
        field->setFrame(false);
        field->installEventFilter(this);
        m_fields[static_cast<size_t>(part)] = field;
        layout->addWidget(field, 1);
        connect(field, &QLineEdit::textEdited, this, [this, part](const QString& text) { OnTextEdited(part, text); });
        if (part < 3) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setBackgroundRole(QPalette::Base);
            layout->addWidget(dot);
        }
    }
    setFocusProxy(m_fields[0]);
}

void CIpAddressEdit::SetText(const QString& strAddress) {
    QStringList parts = strAddress.split(QLatin1Char('.'));
    for (int part = 0; part < 4; ++part) {
        QLineEdit* field = m_fields[static_cast<size_t>(part)];
        // The field's signals are blocked while its text is replaced.
        const QSignalBlocker block(field);
        bool ok = false;
        // For example, "10.0.1" leaves the fourth field blank, and a part such as "300" fails the
        // range check and is blanked too.
        int value = part < parts.size() ? parts[part].trimmed().toInt(&ok) : -1;
        field->setText(ok && value >= 0 && value <= 255 ? QString::number(value) : QString());
    }
}

QString CIpAddressEdit::Text() const {
    QStringList parts;
    // A blank field gives toInt() 0, so it reads back as "0".
    for (QLineEdit* field : m_fields) parts << QString::number(field->text().toInt());
    return parts.join(QLatin1Char('.'));
}

void CIpAddressEdit::OnTextEdited(int nPart, const QString& strText) {
    emit Edited();
    if (strText.size() == 3 && nPart < 3) m_fields[static_cast<size_t>(nPart + 1)]->setFocus();
}

bool CIpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == QLatin1String(".")) {
        for (int part = 0; part < 3; ++part) {
            if (m_fields[static_cast<size_t>(part)] != watched) continue;
            m_fields[static_cast<size_t>(part + 1)]->setFocus();
            m_fields[static_cast<size_t>(part + 1)]->selectAll();
        }
        // A dot is swallowed in every field, including the last, where it moves nothing.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
