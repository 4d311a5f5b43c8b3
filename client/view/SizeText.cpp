#include "SizeText.h"

QString SizeText(uint64_t nBytes) {
    const bool bGiga = nBytes >= (uint64_t{1} << 30);
    double v = static_cast<double>(nBytes >> (bGiga ? 20 : 10)) / 1024.0;
    // The floor says "small", not "empty": an empty file shows as one.
    if (v < 0.1 && nBytes > 0) v = 0.1;
    // snprintf would take the decimal point of LC_NUMERIC; QString::number is
    // locale-free.
    return QString::number(v, 'f', 1) + (bGiga ? QStringLiteral(" GB") : QStringLiteral(" MB"));
}
