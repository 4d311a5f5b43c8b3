#pragma once
// Checks of what a device answers to the record, picture and download
// requests. Pure: they read only the bytes they are given.
#include <cstddef>
#include <cstdint>

#include "record/CRecordList.h"

// A picture announced larger than this is refused: the buffer for it is
// reserved before any byte of it arrives.
constexpr uint32_t kMaxPictureSize = 8u * 1024 * 1024;

// One data packet of a search answer: false (and nothing appended) when its
// length is not a whole number of the list's records.
bool AppendSearchPacket(CRecordList* list, const uint8_t* data, size_t len);

// The answer to a picture step: exactly a u32 size, at most kMaxPictureSize.
bool ParsePictureSizeAnswer(const uint8_t* data, size_t len, uint32_t* size);

// The answer to a download start: exactly a u64 file size.
bool ParseDownloadSizeAnswer(const uint8_t* data, size_t len, uint64_t* size);
