// Decoding and encoding one 320-sample voice frame (40 ms of sound) in every mode.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Tavlo_PlaySDK.h"
#include "VoiceEncoder.h"

namespace {

// A block of a tone and its frame in the benchmark's mode, with an encoder state.
struct VoiceBlock {
    explicit VoiceBlock(const benchmark::State& state)
        : mode(static_cast<uint16_t>(state.range(0))), pcm(320)
    {
        tavlo::voiceenc::Tone(700.0, 9000.0).Fill(pcm.data(), pcm.size());
        HI_VOICE_EncReset(codec, mode);
        HI_VOICE_EncodeFrame(codec, pcm.data(), frame, 320);
    }

    uint16_t mode;
    std::vector<int16_t> pcm;
    alignas(8) uint8_t codec[1024];
    uint8_t frame[4 + 2 * 255];
};

void DecodeFrame(benchmark::State& state)
{
    VoiceBlock block(state);
    HI_VOICE_DecReset(block.codec, block.mode);
    int16_t out[481];
    uint16_t count = 0;
    for (auto _ : state) {
        HI_VOICE_DecodeFrame(block.codec, block.frame, out, &count);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 320);
}

void EncodeFrame(benchmark::State& state)
{
    VoiceBlock block(state);
    for (auto _ : state) {
        HI_VOICE_EncodeFrame(block.codec, block.pcm.data(), block.frame, 320);
        benchmark::DoNotOptimize(block.frame);
    }
    state.SetItemsProcessed(state.iterations() * 320);
}

} // namespace

BENCHMARK(DecodeFrame)->DenseRange(1, 5)->ArgName("mode");
BENCHMARK(EncodeFrame)->DenseRange(1, 5)->ArgName("mode");
