#pragma once
// The bytes of one configuration block as a page loaded them from the
// device, and whether they are loaded for the page's current index
// (channel, input, output, type; 0 for a device-wide block).
//
// A page sends only loaded images: a load or an index change first marks
// the image not loaded, a successful read fills it, and everything the page
// does not edit goes back to the device as it came. Fields are packed
// little-endian at any offset; access outside the block reads 0 and
// writes nothing.
//
// Owned by its page; GUI thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

class CBlockImage {
public:
    explicit CBlockImage(size_t size) : m_bytes(size, 0) {}

    size_t Size() const { return m_bytes.size(); }
    bool IsLoaded() const { return m_bLoaded; }
    int Index() const { return m_nIndex; }

    // Marks the image not loaded; its bytes stay as they were.
    void Invalidate() { m_bLoaded = false; }
    // Takes a block the device sent for that index (Size() bytes).
    void Accept(const uint8_t* data, int nIndex);

    const uint8_t* Data() const { return m_bytes.data(); }
    uint8_t* Data() { return m_bytes.data(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    // An unsigned little-endian field of 1, 2, 4 or 8 bytes.
    uint64_t Get(size_t offset, size_t width) const;
    void Put(size_t offset, size_t width, uint64_t value);
    // A signed field of 1, 2 or 4 bytes, extended to 64 bits.
    int64_t GetSigned(size_t offset, size_t width) const;

    uint8_t U8(size_t offset) const { return static_cast<uint8_t>(Get(offset, 1)); }
    uint32_t U32(size_t offset) const { return static_cast<uint32_t>(Get(offset, 4)); }
    int32_t I32(size_t offset) const { return static_cast<int32_t>(Get(offset, 4)); }
    void PutU8(size_t offset, uint8_t value) { Put(offset, 1, value); }
    void PutU32(size_t offset, uint32_t value) { Put(offset, 4, value); }

    // The bytes of a field; null unless it lies wholly inside the block.
    const char* Field(size_t offset, size_t width) const;
    char* Field(size_t offset, size_t width);

    // Overwrites the image with zeros in a way the compiler keeps (secrets).
    void Wipe();

private:
    bool Fits(size_t offset, size_t width) const { return offset <= m_bytes.size() && width <= m_bytes.size() - offset; }

    std::vector<uint8_t> m_bytes;
    bool m_bLoaded = false;
    int m_nIndex = 0;
};
