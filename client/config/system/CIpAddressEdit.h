#pragma once
// A four-field IPv4 address edit: four number fields of 0..255 with dots
// between them inside one edit frame, the way the original address control
// looked. Typing three
// digits or a dot moves on to the next field. Blank fields read as 0, so a
// blank edit yields "0.0.0.0".
//
// Edited is emitted for changes the user types, never for SetText.
// Life: a child of its page. GUI thread only.
#include <QString>
#include <QFrame>
#include <array>

class QLineEdit;

class CIpAddressEdit : public QFrame {
    Q_OBJECT

public:
    explicit CIpAddressEdit(QWidget* pParent = nullptr);
    ~CIpAddressEdit() override = default;

    // Shows a dotted address; a part that is not a number of 0..255 stays
    // blank, as do the parts a shorter text lacks.
    void SetText(const QString& strAddress);
    // "a.b.c.d", blanks as 0.
    QString Text() const;
    QLineEdit* Field(int nPart) const { return m_fields[static_cast<size_t>(nPart)]; }

signals:
    void Edited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTextEdited(int nPart, const QString& strText);

    std::array<QLineEdit*, 4> m_fields{};
};
