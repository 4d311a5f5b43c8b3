/*
 * Checks and reads the PAT and PMT sections that begin in one packet payload. CheckedSection is
 * the common gate: it follows the pointer field, checks the table id, the minimum length, that the
 * whole section fits in the payload, and the CRC-32. It then hands back the bytes after
 * section_length with the CRC cut off. ParsePat and ParsePmt walk that body, and IsOwnAudio
 * decides whether a private-data stream counts as audio.
 */
#include "vod/TsSectionParse.h"

#include "CByteReader.h"
#include "CDebugLog.h"

namespace {

constexpr uint8_t kPatTableId = 0x00;
constexpr uint8_t kPmtTableId = 0x02;
constexpr uint32_t kCrcLen = 4;
// Bytes of a section up to and including section_length.
constexpr uint32_t kSectionHead = 3;
// The fixed fields after section_length, then the CRC: a PAT needs one
// program entry on top of them.
constexpr uint32_t kPatMinLength = 5 + 4 + kCrcLen;
// The nine fixed PMT bytes are program number 2, version 1, section numbers 2, PCR PID 2 and
// program info length 2.
constexpr uint32_t kPmtMinLength = 9 + kCrcLen;

// The top three bits of the high byte are reserved and masked off.
uint16_t Pid13(uint8_t high, uint8_t low) { return static_cast<uint16_t>((high & 0x1F) << 8 | low); }

// version_number is the five bits above current_next_indicator. For example, 0xC3 gives (0xC3 >>
// 1) & 0x1F = 1.
uint8_t VersionOf(uint8_t versionByte) { return static_cast<uint8_t>((versionByte >> 1) & 0x1F); }

// Private data is audio of this library's when a registration descriptor
// among its ES descriptors names G.711 or PCM.
bool IsOwnAudio(const uint8_t* descriptors, size_t len) {
    CByteReader reader(descriptors, len);
    while (reader.Remaining() >= 2) {
        const uint8_t tag = reader.U8();
        const uint8_t bodyLen = reader.U8();
        const uint8_t* body = reader.View(bodyLen);
        // A descriptor whose stated length runs past the ES info ends the walk as not audio.
        if (body == nullptr) return false;
        if (tag != kTsRegistrationTag || bodyLen < 4) continue;
        // The format identifier is the first four body bytes, read big-endian. Shorter bodies were
        // passed over above.
        const uint32_t format = static_cast<uint32_t>(body[0]) << 24 | static_cast<uint32_t>(body[1]) << 16 |
                                static_cast<uint32_t>(body[2]) << 8 | body[3];
        if (format == kTsRegG711ALaw || format == kTsRegG711MuLaw || format == kTsRegPcm) return true;
    }
    return false;
}

// The section that starts in this payload (after its pointer field), with
// its table id and CRC checked: its bytes after section_length up to the
// CRC, or null.
const uint8_t* CheckedSection(const CCrc32& crc, const uint8_t* payload, uint32_t len, uint8_t tableId,
                              uint32_t minLength, uint32_t* bodyLen) {
    CByteReader reader(payload, len);
    // pointer_field gives the number of bytes that come before the section start within this
    // payload.
    reader.Skip(reader.U8());  // pointer_field
    const uint8_t* section = reader.View(kSectionHead);
    if (section == nullptr || section[0] != tableId) return nullptr;
    // section_length is 12 bits: the low four bits of byte 1, then byte 2.
    const uint32_t sectionLength = static_cast<uint32_t>((section[1] & 0x0F) << 8 | section[2]);
    if (sectionLength < minLength) return nullptr;
    const uint8_t* rest = reader.View(sectionLength);
    if (rest == nullptr) return nullptr;
    // The CRC covers the section from table_id up to its own field. For example, section_length 13
    // covers 3 + 13 - 4 = 12 bytes.
    const uint32_t covered = kSectionHead + sectionLength - kCrcLen;
    const uint8_t* crcField = rest + sectionLength - kCrcLen;
    const uint32_t stated = static_cast<uint32_t>(crcField[0]) << 24 | static_cast<uint32_t>(crcField[1]) << 16 |
                            static_cast<uint32_t>(crcField[2]) << 8 | crcField[3];
    if (crc.Crc(section, covered) != stated) return nullptr;
    *bodyLen = sectionLength - kCrcLen;
    return rest;
}

}  // namespace

bool ParsePat(const CCrc32& crc, const uint8_t* payload, uint32_t len, TsPat* out) {
    uint32_t bodyLen = 0;
    const uint8_t* body = CheckedSection(crc, payload, len, kPatTableId, kPatMinLength, &bodyLen);
    if (body == nullptr || out == nullptr) return false;
    CByteReader reader(body, bodyLen);
    reader.Skip(2);  // transport_stream_id
    const uint8_t version = VersionOf(reader.U8());
    reader.Skip(2);  // section numbers
    // Entries are four bytes each: program number, then a 13-bit PMT PID. Only the first nonzero
    // program is taken, and out is written only on success.
    while (reader.Remaining() >= 4) {
        const uint8_t* entry = reader.View(4);
        const uint16_t program = static_cast<uint16_t>(entry[0] << 8 | entry[1]);
        // View has already advanced past this entry, so continuing moves on to the next one.
        if (program == 0) continue;
        out->wProgram = program;
        out->wPmtPid = Pid13(entry[2], entry[3]);
        out->byVersion = version;
        return true;
    }
    return false;
}

bool ParsePmt(const CCrc32& crc, const uint8_t* payload, uint32_t len, TsPmt* out, bool log) {
    uint32_t bodyLen = 0;
    const uint8_t* body = CheckedSection(crc, payload, len, kPmtTableId, kPmtMinLength, &bodyLen);
    if (body == nullptr || out == nullptr) return false;
    *out = TsPmt{};
    CByteReader reader(body, bodyLen);
    const uint8_t programHigh = reader.U8();
    out->wProgram = static_cast<uint16_t>(programHigh << 8 | reader.U8());
    out->byVersion = VersionOf(reader.U8());
    reader.Skip(2);  // section numbers
    const uint8_t pcrHigh = reader.U8();
    out->wPcrPid = Pid13(pcrHigh, reader.U8());
    const uint8_t infoHigh = reader.U8();
    // program_info_length is 12 bits, and the program descriptors it covers are skipped unread.
    reader.Skip(static_cast<size_t>((infoHigh & 0x0F) << 8 | reader.U8()));  // program descriptors
    // A program info length that runs past the body refuses the whole table.
    if (!reader.Ok()) return false;
    // Each ES entry is five bytes: stream_type, a 13-bit PID and a 12-bit ES info length, followed
    // by that many descriptor bytes.
    while (reader.Remaining() >= 5) {
        const uint8_t* entry = reader.View(5);
        const uint8_t type = entry[0];
        const uint16_t pid = Pid13(entry[1], entry[2]);
        const size_t infoLen = static_cast<size_t>((entry[3] & 0x0F) << 8 | entry[4]);
        const uint8_t* descriptors = reader.View(infoLen);  // ES descriptors
        // An entry whose descriptors run past the body ends the walk. Streams already found are
        // kept and the result is still true.
        if (descriptors == nullptr) break;
        if (log) g_DebugLog.Trace("[TIP]ParsePmt: new stream type 0x%02x, pid = %d\n", type, pid);
        if (type == kTsTypeH264) {
            out->byVideoType = type;
            out->wVideoPid = pid;
        } else if (type == kTsTypeAacAdts || type == kTsTypeAacLatm || type == kTsTypeAudioFF ||
                   (type == kTsTypePrivatePes && IsOwnAudio(descriptors, infoLen))) {
            out->byAudioType = type;
            out->wAudioPid = pid;
        }
    }
    // The result is true even with no video or audio found; their PIDs stay 0.
    return true;
}
