// The cost of the enhancement chain with every enhancement off: the decoder wrapper's
// Decode (checks and the chain's tests) beside the decoder library's frame call alone,
// on the same 1080p H.264 stream, in alternating rounds within each iteration so that
// the shared machine's load falls on both alike; and the chain's call alone.
//
//   bench_enhance [benchmark flags]

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "VideoEncoder.h"
#include "codecs/video/MivoDec.h"
#include "decode/CVideoDecoder.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::vector<uint8_t>> g_frames;

// One pass over the stream through the library's calls; seconds.
double PlainPass()
{
    void* dec = Mivo_Dec_Create(120, 80);
    DecOutput out;
    const auto start = Clock::now();
    for (const auto& f : g_frames) {
        Mivo_Dec_Frame(dec, f.data(), int32_t(f.size()), 0, 0, &out);
        benchmark::DoNotOptimize(out.pY);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Mivo_Dec_Destroy(dec);
    return seconds;
}

// One pass through the wrapper, every enhancement off; seconds, or -1 when a frame
// gave no picture.
double WrapperPass()
{
    tavlo::CVideoDecoder wrapper;
    wrapper.CreateInstance();
    tavlo::PictureView pic;
    bool good = true;
    const auto start = Clock::now();
    for (const auto& f : g_frames) {
        const tavlo::DecodeResult result = wrapper.Decode(f.data(), int32_t(f.size()), pic);
        good = result == tavlo::DecodeResult::Picture && good;
        benchmark::DoNotOptimize(pic.pY);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    wrapper.DestroyInstance();
    return good ? seconds : -1;
}

void BM_DecodeAllOffBesidePlain(benchmark::State& state)
{
    double plain = 0, wrapped = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        // The order alternates from round to round.
        const bool plainFirst = rounds % 2 == 0;
        const double a = plainFirst ? PlainPass() : WrapperPass();
        const double b = plainFirst ? WrapperPass() : PlainPass();
        const double p = plainFirst ? a : b;
        const double w = plainFirst ? b : a;
        if (w < 0) {
            state.SkipWithError("a frame gave no picture through the wrapper");
            break;
        }
        plain += p;
        wrapped += w;
        ++rounds;
    }
    if (rounds == 0)
        return;
    const double frames = double(g_frames.size()) * double(rounds);
    state.counters["plain_ms_per_frame"] = plain * 1e3 / frames;
    state.counters["wrapper_ms_per_frame"] = wrapped * 1e3 / frames;
    state.counters["difference_pct"] = (wrapped - plain) * 100.0 / plain;
}

// The chain alone on a decoded picture with everything off: what Decode adds per
// picture for it.
void BM_ChainAllOff(benchmark::State& state)
{
    tavlo::CVideoDecoder wrapper;
    static uint8_t planes[3];
    const tavlo::PictureView decoded{&planes[0], &planes[1], &planes[2], 1920, 1080, 1920, 0};
    for (auto _ : state) {
        tavlo::PictureView pic = decoded;
        benchmark::DoNotOptimize(wrapper.Enhance(pic));
        benchmark::DoNotOptimize(pic);
    }
}

} // namespace

BENCHMARK(BM_DecodeAllOffBesidePlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(BM_ChainAllOff);

int main(int argc, char** argv)
{
    for (auto& f : tavlo::videoenc::EncodeSynthetic(tavlo::videoenc::Codec::H264, 1920, 1080, 200,
                                                    50, 25, 8))
        g_frames.push_back(std::move(f.data));
    if (g_frames.empty()) {
        std::fprintf(stderr, "bench_enhance: cannot encode the stream\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
