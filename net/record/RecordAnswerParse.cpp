/*
 * Validates device answers by their exact length before reading any value.
 */
#include "record/RecordAnswerParse.h"

#include "CByteReader.h"

bool AppendSearchPacket(CRecordList* list, const uint8_t* data, size_t len) {
    if (list == nullptr || list->RecordSize() == 0) return false;
    // A 68-byte packet of 34-byte records appends two; 50 bytes is refused.
    if (len % list->RecordSize() != 0) return false;
    // An empty packet is a whole number of records and succeeds even with null data.
    if (len == 0) return true;
    if (data == nullptr) return false;
    list->Append(data, len / list->RecordSize());
    return true;
}

bool ParsePictureSizeAnswer(const uint8_t* data, size_t len, uint32_t* size) {
    if (len != 4 || size == nullptr) return false;
    CByteReader r(data, len);
    uint32_t value = r.U32();
    // Refused sizes leave *size untouched.
    if (!r.Ok() || value > kMaxPictureSize) return false;
    *size = value;
    return true;
}

bool ParseDownloadSizeAnswer(const uint8_t* data, size_t len, uint64_t* size) {
    if (len != 8 || size == nullptr) return false;
    CByteReader r(data, len);
    uint64_t value = r.U64();
    if (!r.Ok()) return false;
    *size = value;
    return true;
}
