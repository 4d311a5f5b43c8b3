/*
 * The whole text is judged at each edit: text that is not all GBK, or that has more than
 * m_nMaxBytes bytes, is Invalid, and anything else is Acceptable.
 */
#include "CGbkValidator.h"

#include "CGbkCodec.h"

CGbkValidator::CGbkValidator(int maxBytes, QObject* parent) : QValidator(parent), m_nMaxBytes(maxBytes) {}

QValidator::State CGbkValidator::validate(QString& input, int&) const {
    std::optional<std::string> gbk = CGbkCodec::ToGbk(input);
    if (!gbk || static_cast<int>(gbk->size()) > m_nMaxBytes) return Invalid;
    return Acceptable;
}
