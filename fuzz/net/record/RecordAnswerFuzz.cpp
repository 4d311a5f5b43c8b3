// Arbitrary bytes as the answers a device gives to record searches, picture
// steps and download starts, and as a download stream cut into reads: the
// first byte picks the record size and the read sizes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "record/CEndMarkerScanner.h"
#include "record/RecordAnswerParse.h"

namespace {

constexpr size_t kRecordSizes[] = {12, 34, 42, 49};

void CheckSearchPacket(size_t recordSize, const std::vector<uint8_t>& packet) {
    CRecordList list(recordSize);
    bool whole = AppendSearchPacket(&list, packet.data(), packet.size());
    if (whole != (packet.size() % recordSize == 0)) __builtin_trap();
    if (list.Count() != (whole ? packet.size() / recordSize : 0)) __builtin_trap();
    std::vector<uint8_t> out(recordSize);
    for (size_t i = 0; i < list.Count(); ++i)
        if (!list.Next(out.data())) __builtin_trap();
    if (list.Next(out.data())) __builtin_trap();
}

// What the scanner lets through, plus the marker when it ends the stream,
// plus what it still holds, is the stream itself.
void CheckScanner(uint8_t cuts, const std::vector<uint8_t>& stream) {
    CEndMarkerScanner scanner;
    std::vector<uint8_t> written;
    auto take = [&](const CEndMarkerScanner::Output& out) {
        written.insert(written.end(), out.head, out.head + out.headLen);
        if (out.bodyLen > 0) written.insert(written.end(), out.body, out.body + out.bodyLen);
    };
    size_t at = 0;
    size_t step = (cuts % 31) + 1;
    bool marker = false;
    while (at < stream.size() && !marker) {
        size_t n = std::min(step, stream.size() - at);
        std::vector<uint8_t> read(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
        auto out = scanner.Feed(read.data(), read.size());
        take(out);
        marker = out.bMarker;
        at += n;
        step = step * 7 % 29 + 1;
    }
    if (marker) {
        const auto* m = reinterpret_cast<const uint8_t*>(CEndMarkerScanner::kMarker.data());
        written.insert(written.end(), m, m + CEndMarkerScanner::kMarkerLen);
    } else {
        take(scanner.Flush());
    }
    if (!std::equal(written.begin(), written.end(), stream.begin(), stream.begin() + static_cast<long>(at)) ||
        written.size() != at)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    std::vector<uint8_t> body(data + 1, data + size);
    if (body.size() > 4096) body.resize(4096);
    CheckSearchPacket(kRecordSizes[selector % 4], body);

    uint32_t pictureSize = 0;
    if (ParsePictureSizeAnswer(body.data(), body.size(), &pictureSize) &&
        (body.size() != 4 || pictureSize > kMaxPictureSize))
        __builtin_trap();
    uint64_t fileSize = 0;
    if (ParseDownloadSizeAnswer(body.data(), body.size(), &fileSize) && body.size() != 8) __builtin_trap();

    CheckScanner(selector, std::vector<uint8_t>(data + 1, data + size));
    return 0;
}
