#pragma once
// The size column of the record lists (device records, local files):
// "%.1f GB" from 1 GiB up, else "%.1f MB", never below "0.1" but for an
// empty file ("0.0 MB"). Always with
// a decimal point, whatever the user's locale.
#include <QString>
#include <cstdint>

QString SizeText(uint64_t nBytes);
