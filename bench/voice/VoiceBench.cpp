// Decoding and encoding one 320-sample voice frame (40 ms of sound) in every mode.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Tavlo_PlaySDK.h"
#include "VoiceEncoder.h"

namespace {

std::vector<int16_t> Block()
{
    std::vector<int16_t> pcm(320);
    tavlo::voiceenc::Tone(700.0, 9000.0).Fill(pcm.data(), pcm.size());
    return pcm;
}

void DecodeFrame(benchmark::State& state)
{
    const auto mode = static_cast<uint16_t>(state.range(0));
    const std::vector<int16_t> pcm = Block();
    alignas(8) uint8_t codec[1024];
    uint8_t frame[4 + 2 * 255];
    HI_VOICE_EncReset(codec, mode);
    HI_VOICE_EncodeFrame(codec, pcm.data(), frame, 320);
    HI_VOICE_DecReset(codec, mode);
    int16_t out[481];
    uint16_t count = 0;
    for (auto _ : state) {
        HI_VOICE_DecodeFrame(codec, frame, out, &count);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 320);
}

void EncodeFrame(benchmark::State& state)
{
    const auto mode = static_cast<uint16_t>(state.range(0));
    const std::vector<int16_t> pcm = Block();
    alignas(8) uint8_t codec[1024];
    uint8_t frame[4 + 2 * 255];
    HI_VOICE_EncReset(codec, mode);
    for (auto _ : state) {
        HI_VOICE_EncodeFrame(codec, pcm.data(), frame, 320);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations() * 320);
}

} // namespace

BENCHMARK(DecodeFrame)->DenseRange(1, 5)->ArgName("mode");
BENCHMARK(EncodeFrame)->DenseRange(1, 5)->ArgName("mode");
