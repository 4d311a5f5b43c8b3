#pragma once
// Limits an edit to texts that a device field can hold: every character in
// GBK and at most maxBytes GBK bytes ("at most 31 characters" of a device
// name means 31 bytes). Typing that would break either is refused.
#include <QValidator>

class CGbkValidator : public QValidator {
public:
    explicit CGbkValidator(int maxBytes, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
    int MaxBytes() const { return m_nMaxBytes; }

private:
    int m_nMaxBytes;
};
