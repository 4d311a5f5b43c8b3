#pragma once
// The muxer's context of one stream key (the play handle): its PIDs, the
// packet writer with the PAT and PMT counters, and per elementary stream
// its PID, stream id, continuity counter and frame count. Used under the
// muxer's lock only.
//
// PIDs, from the key k in 16-bit arithmetic, written as their low 13 bits:
// PMT (k + 1) x 16, video and PCR k x 16 + 17, audio k x 16 + 18. Handles
// are issued so that none of these is a reserved PID (NetOpHandle.h).
//
// The PMT lists the H.264 video (0x1B) and, from the key's first audio
// frame on, the audio as that frame's codec has it: AAC as 0x0F, G.711
// A-law, mu-law and PCM as private data with their registration
// (TsStreamTypes.h), any other codec as private data without one. Until an
// audio frame has come there is no audio stream to declare: a reader that
// took one would wait for a format that never arrives. The PMT's version
// goes up when the audio stream is added, and the tables lead that audio
// frame, so that readers take the change; the first audio frame's codec
// holds for the key's life.
#include <array>
#include <cstdint>
#include <vector>

#include "QVMX_FrameHead.h"
#include "recfile/CTsPacketWriter.h"

class CTsMuxChannel {
public:
    static constexpr uint32_t kSlotVideo = 0;
    static constexpr uint32_t kSlotAudio = 1;
    static constexpr uint32_t kSlotPrivate = 2;
    static constexpr uint32_t kSlots = 3;
    // PTS and DTS lead the clock by these, in 45 kHz ticks.
    static constexpr uint32_t kPtsLead = 16800;
    static constexpr uint32_t kDtsLead = 15000;

    explicit CTsMuxChannel(uint32_t key);

    // Appends the frame's packets to out: a PCR packet at every fifth video
    // frame from the first, the PAT and PMT ahead of the key's first frame,
    // when asked for (withTables) and at every tenth video frame (every
    // tenth audio frame while the key has had no video), then the PES
    // packets. clock: the frame's 45 kHz clock value. False (nothing
    // appended) for a slot without a PID or a frame without payload.
    bool Mux(uint32_t slot, const ORV_Decoder_Frame_t& frame, uint32_t clock, bool withTables,
             std::vector<uint8_t>& out);

    uint32_t Key() const { return m_dwKey; }
    uint16_t PmtPid() const { return m_wPmtPid; }
    uint16_t Pid(uint32_t slot) const { return slot < kSlots ? m_streams[slot].wPid : 0; }

    // The frame header as the PES extension carries it: bytes 12-31 as five
    // big-endian words, bytes 32-39 as one big-endian word.
    static std::array<uint8_t, QVMX_FRAMEHEAD_SIZE> PrivateHeader(const QVMX_FrameHead_t& head);
    // The frame header back from the QVMX_FRAMEHEAD_SIZE bytes that the PES
    // extension carries.
    static QVMX_FrameHead_t HeadOfPrivate(const uint8_t* priv);

private:
    struct StreamSlot {
        uint16_t wPid = 0;  // 0: absent
        uint8_t byStreamId = 0;
        uint8_t byType = 0;  // PMT stream type
        uint32_t dwRegistration = 0;  // PMT registration descriptor; 0: none
        bool bDeclared = false;  // listed in the PMT
        uint32_t dwLastPts = 0;
        uint32_t dwLastDts = 0;
        uint8_t byCounter = 0;  // 4 bits
    };

    // The audio slot's stream type, stream id and registration for codec
    // (QVMX_AudioCodec_e); false when it was declared already.
    bool DeclareAudio(uint8_t codec);
    void AppendTables(std::vector<uint8_t>& out);

    const uint32_t m_dwKey;
    CTsPacketWriter m_writer;
    std::array<StreamSlot, kSlots> m_streams;
    std::array<uint32_t, kSlots> m_frameCounts{};
    uint16_t m_wPmtPid = 0;
    uint16_t m_wPcrPid = 0;
    uint8_t m_byPmtVersion = 0;  // 5 bits
    bool m_bTablesSent = false;
    bool m_bAnyFrame = false;
};
