#pragma once
// Turns an MPEG-2 transport stream back into frames of this system: finds
// the packet boundaries, the PAT and then the PMT (each checked with the
// MPEG-2 CRC-32), follows the program's video and audio stream, rebuilds
// each PES packet and hands it to CTsEsOutput, which makes the frame.
//
// The tables are read on while the streams are followed: a sender that
// moves to another program (a PAT of another version or naming another
// PMT, a PMT of another version or with other streams) is followed to it.
// A stream whose PID and type stay keeps its PES under way; the PES of a
// stream that went is dropped.
//
// Input may be cut anywhere: the bytes of an unfinished packet are kept for
// the next call, so a packet is handled once the sync byte of the next one
// has been seen or the next call completes it. A PES is handed on when the
// next unit start of its PID arrives; a gap in its continuity counters or
// a PES longer than 512 KiB drops it.
//
// Every length in the input (adaptation field, section and descriptor
// loops, PES header, the private header copy) is checked against the bytes
// that hold it. Not thread-safe: one thread feeds it, and the frame
// callback runs on that thread inside the call.
#include <array>
#include <cstdint>
#include <memory>

#include "recfile/CCrc32.h"
#include "vod/CTsEsOutput.h"
#include "vod/TsPacketParse.h"
#include "vod/TsSectionParse.h"

class CTsDemux {
public:
    static constexpr uint32_t kPesCapacity = 0x80000;
    static constexpr int kSlots = 2;

    // Allocates both PES buffers (std::bad_alloc when they cannot be had).
    CTsDemux();
    virtual ~CTsDemux() = default;
    CTsDemux(const CTsDemux&) = delete;
    CTsDemux& operator=(const CTsDemux&) = delete;

    // Back to the search for a PAT; the streams are no longer followed.
    void Reset();
    void SetFrameCallback(CTsEsOutput::FrameCallback callback) { m_output.SetFrameCallback(std::move(callback)); }
    bool IsPatFound() const { return m_bPatFound; }
    bool IsPmtFound() const { return m_bPmtFound; }
    const TsPat& Pat() const { return m_pat; }
    const TsPmt& Pmt() const { return m_pmt; }

    // Each looks for its table in data. -1 while none was found (the bytes
    // of an unfinished last packet are kept); otherwise the offset in data
    // just behind the packet that held it, where the caller goes on.
    int32_t FindPat(const uint8_t* data, uint32_t len);
    int32_t FindPmt(const uint8_t* data, uint32_t len);
    // Every packet of a followed stream, and the tables, until the PAT
    // changes: then the offset in data behind its packet (the PMT is looked
    // for again from there), else -1.
    int32_t Demux(const uint8_t* data, uint32_t len);

    // One block of input through the three steps above, as far as each
    // gets: the whole block is consumed.
    void Input(const uint8_t* data, uint32_t len);

private:
    struct Slot {
        bool bUsed = false;
        uint8_t byType = 0;
        uint16_t wPid = kTsNullPid;
        std::unique_ptr<uint8_t[]> pes;  // kPesCapacity bytes, owned
        uint32_t dwLen = 0;
        uint8_t byLastCounter = 0;
    };

    // Hands each complete packet to onPacket until it returns true; the
    // offset behind that packet, or -1 when every packet was handled.
    template <class OnPacket>
    int32_t Walk(const uint8_t* data, uint32_t len, OnPacket&& onPacket);
    // The slots for the streams of m_pmt: a slot keeps its PES when its
    // stream stays.
    void AssignSlots();
    // A table packet met while demultiplexing: true when the PAT changed.
    bool OnTablePacket(const TsPacketInfo& packet);
    void OnTsPacket(Slot& slot, const TsPacketInfo& packet);

    CCrc32 m_crc;
    CTsEsOutput m_output;
    bool m_bPatFound = false;
    bool m_bPmtFound = false;
    TsPat m_pat;
    TsPmt m_pmt;
    std::array<uint8_t, kTsPacketSize> m_kept{};
    uint32_t m_dwKept = 0;
    std::array<Slot, kSlots> m_slots;
};
