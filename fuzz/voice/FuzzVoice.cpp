// Voice frames from arbitrary bytes: every frame is decoded or refused, a refusal
// leaves the output and the state untouched, no frame is read past the length its
// header gives and no output is written past the samples or the frame it reports.
//
// Input: a mode byte (taken modulo 8, so the refused modes 0, 6 and 7 come too), a
// transcoding byte (bit 0: also transcode, the rest: the output mode modulo 8), then
// voice frames back to back, decoded with one state.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Tavlo_PlaySDK.h"

namespace {

constexpr int16_t kPattern = 0x2B2B;
constexpr size_t kMaxSamples = 481;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const auto mode = static_cast<uint16_t>(data[0] % 8);
    const bool transcode = (data[1] & 1) != 0;
    const auto outMode = static_cast<uint16_t>((data[1] >> 1) % 8);
    std::vector<uint8_t> decoder(1024);
    std::vector<uint8_t> transcoder(1024);
    HI_VOICE_DecReset(decoder.data(), mode);
    HI_VOICE_TransCodeReset(transcoder.data(), mode, outMode);

    size_t at = 2;
    while (size - at >= 4) {
        const size_t frameBytes = 4 + 2 * size_t{data[at + 2]};
        if (size - at < frameBytes)
            break;
        // Exactly the frame, on the heap, so that a read past it is caught.
        std::vector<uint8_t> frame(data + at, data + at + frameBytes);
        at += frameBytes;

        std::vector<int16_t> out(kMaxSamples, kPattern);
        uint16_t count = 0xFFFF;
        const std::vector<uint8_t> decoderBefore = decoder;
        const int32_t result =
            HI_VOICE_DecodeFrame(decoder.data(), frame.data(), out.data(), &count);
        if (result != 0) {
            Check(decoder == decoderBefore);
            Check(count == 0xFFFF);
            for (int16_t s : out)
                Check(s == kPattern);
        } else {
            Check(count > 0 && count <= kMaxSamples);
            for (size_t i = count; i < out.size(); ++i)
                Check(out[i] == kPattern);
        }

        if (transcode) {
            std::vector<uint8_t> encoded(4 + 2 * 255, 0xEE);
            const std::vector<uint8_t> transcoderBefore = transcoder;
            if (HI_VOICE_TransCodeFrame(transcoder.data(), frame.data(), encoded.data()) != 0) {
                Check(transcoder == transcoderBefore);
                for (uint8_t b : encoded)
                    Check(b == 0xEE);
            } else {
                Check((encoded[0] | (encoded[1] << 8)) == 0x0100 && encoded[2] != 0);
                // Nothing is written past the frame that the header gives.
                for (size_t i = 4 + 2 * size_t{encoded[2]}; i < encoded.size(); ++i)
                    Check(encoded[i] == 0xEE);
            }
        }
    }
    return 0;
}
