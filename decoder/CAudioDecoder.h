#pragma once
// The audio decoder behind an audio handle: one device audio frame in, one
// block of 16-bit samples out. G.711 is expanded, PCM passed through, AAC
// decoded through FAAD2 (an instance opened lazily by the first AAC frame).
#include <cstdint>
#include <mutex>
#include <vector>

#include "ORV_Decoder_SDK.h"

class CAudioDecoder {
public:
    // Collects the AAC output of one device frame (30 frames of 1024 stereo
    // samples).
    static constexpr uint32_t kDecPCMBufSize = 122880;
    // Consecutive AAC errors tolerated before the instance is closed.
    static constexpr int kMaxAacErrors = 5;

    CAudioDecoder();
    virtual ~CAudioDecoder();
    CAudioDecoder(const CAudioDecoder&) = delete;
    CAudioDecoder& operator=(const CAudioDecoder&) = delete;

    // Rate, sample width and channel count of an attribute byte; each output
    // is written as soon as its part is found valid.
    static bool ParseAudioAttr(uint8_t attr, int* rate, int* bits, int* channels);

    // On true *out owns a malloc'd pData, freed by FreePCMFrame; on false it
    // is all zero except the time stamp.
    bool AudioDecode(const ORV_Decoder_Frame_t* frame, int32_t frameLen, ORV_Decoder_PCMFrame_t* out);
    void CloseAac();

    bool HasAacInstance() const { return m_hAac != nullptr; }

    // Calls on one decoder must not overlap; held by the exports.
    std::mutex& CallLock() { return m_callLock; }

    static void FreePCMFrame(ORV_Decoder_PCMFrame_t* frame);

private:
    bool DecodeAac(const uint8_t* data, uint32_t len, ORV_Decoder_PCMFrame_t* out);
    bool OpenAac(const uint8_t* data, uint32_t len);

    // Owned by the one thread that calls in at a time (serialised by m_callLock).
    void* m_hAac = nullptr;            // FAAD2 instance, closed by CloseAac
    int m_iErrorCount = 0;             // consecutive AAC decoding errors
    std::vector<uint8_t> m_DecPCMBuf;  // empty when it could not be allocated
    std::mutex m_callLock;
};
