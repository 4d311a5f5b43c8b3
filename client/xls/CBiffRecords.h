#pragma once
// Appends BIFF records (u16 id, u16 payload length, payload) to a workbook
// stream held in memory, and patches fields whose value is known only once
// later records are laid out (the sheets' stream offsets).
#include <cstddef>
#include <cstdint>
#include <vector>

class CBiffRecords {
public:
    explicit CBiffRecords(std::vector<uint8_t>& stream) : m_stream(stream) {}

    // Returns the stream position of the record's header. The payload must
    // not exceed BiffId::kMaxPayload.
    size_t Add(uint16_t id, const std::vector<uint8_t>& payload) { return Add(id, payload.data(), payload.size()); }
    size_t Add(uint16_t id, const uint8_t* payload, size_t size);
    // Records laid out elsewhere, appended as they are.
    void Append(const std::vector<uint8_t>& records);
    // BOF of a BIFF5 or BIFF8 substream; `type` is what it holds (BiffId::kBof...).
    size_t AddBof(bool biff8, uint16_t type);
    // DIMENSIONS of a sheet whose used cells lie in rows [0, rows) and columns [0, cols).
    void AddDimensions(bool biff8, uint32_t rows, uint16_t cols);
    size_t Position() const { return m_stream.size(); }
    void PatchU32(size_t pos, uint32_t value);
    // Zero bytes up to `size`, which readers take as the end of the records.
    void PadTo(size_t size);

private:
    std::vector<uint8_t>& m_stream;
};
