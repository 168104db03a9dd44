#pragma once
// Fixtures shared by the voice codec tests.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Tavlo_PlaySDK.h"

namespace voicetest {

inline constexpr uint8_t kGuard = 0xA5;

// A 1,024-byte codec state at an odd address between guard bytes: the codec must
// need no alignment and must stay inside its 1,024 bytes.
class GuardedState {
public:
    GuardedState() { m_bytes.fill(kGuard); }
    void* get() { return m_bytes.data() + kLead; }
    bool GuardsIntact() const
    {
        const auto intact = [](uint8_t b) { return b == kGuard; };
        return std::all_of(m_bytes.begin(), m_bytes.begin() + kLead, intact) &&
               std::all_of(m_bytes.begin() + kLead + 1024, m_bytes.end(), intact);
    }
    std::vector<uint8_t> Snapshot() const
    {
        return {m_bytes.begin() + kLead, m_bytes.begin() + kLead + 1024};
    }

private:
    static constexpr size_t kLead = 3;
    alignas(16) std::array<uint8_t, kLead + 1024 + 29> m_bytes;
};

// A voice frame: the header bytes as given, then 2 x words bytes of data.
inline std::vector<uint8_t> MakeFrame(uint8_t b0, uint8_t b1, uint8_t words,
                                      const std::vector<uint8_t>& data = {})
{
    std::vector<uint8_t> frame(4 + 2 * size_t{words}, 0);
    frame[0] = b0;
    frame[1] = b1;
    frame[2] = words;
    std::copy_n(data.begin(), std::min(data.size(), frame.size() - 4), frame.begin() + 4);
    return frame;
}

// Encodes blocks of a signal with one encoder state and gives the frames.
inline std::vector<std::vector<uint8_t>>
EncodeBlocks(uint16_t mode, const std::vector<int16_t>& pcm, size_t blockSamples)
{
    alignas(8) uint8_t state[1024];
    std::vector<std::vector<uint8_t>> frames;
    if (HI_VOICE_EncReset(state, mode) != 0)
        return frames;
    for (size_t at = 0; at + blockSamples <= pcm.size(); at += blockSamples) {
        std::vector<uint8_t> frame(4 + 2 * 255, 0);
        if (HI_VOICE_EncodeFrame(state, pcm.data() + at, frame.data(),
                                 static_cast<uint16_t>(blockSamples)) != 0)
            return {};
        frame.resize(4 + 2 * size_t{frame[2]});
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Decodes frames with one decoder state and gives the samples one after the other.
inline std::vector<int16_t> DecodeFrames(uint16_t mode,
                                         const std::vector<std::vector<uint8_t>>& frames)
{
    alignas(8) uint8_t state[1024];
    std::vector<int16_t> pcm;
    if (HI_VOICE_DecReset(state, mode) != 0)
        return pcm;
    for (const auto& frame : frames) {
        int16_t out[481];
        uint16_t count = 0;
        if (HI_VOICE_DecodeFrame(state, frame.data(), out, &count) != 0)
            return {};
        pcm.insert(pcm.end(), out, out + count);
    }
    return pcm;
}

} // namespace voicetest
