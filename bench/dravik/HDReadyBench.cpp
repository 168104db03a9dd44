// HD enhancement of 1080p pictures through the C interface, single-threaded:
// into a separate buffer (a decoded picture into the work buffer) and in place
// (the work buffer after stabilization), beside a plain copy of the picture.
//
//   bench_hdready [--frames=FILE] [benchmark flags]
//
// FILE holds raw 1920 x 1080 I420 frames back to back (run_hdready_bench.sh
// makes them and times ffmpeg on the same file); without it a synthetic scene
// is used.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HDReadyApi.h"

namespace {

// Times one enhancement call per iteration, cycling through the pictures in g_frames. main must
// put at least one picture there before the benchmarks run, because they index it at once and wrap
// with a modulo by its size. The three benchmarks report through the same Finish, so their frame
// and byte rates can be set side by side.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3 / 2;

std::vector<std::vector<uint8_t>> g_frames;

bool LoadFrames(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> frame(kFrameBytes);
    // Only whole frames of 3110400 bytes are kept: a partial one at the end of the file is
    // dropped, and a file shorter than one frame counts as a failure.
    while (std::fread(frame.data(), 1, frame.size(), f) == frame.size())
        g_frames.push_back(frame);
    std::fclose(f);
    return !g_frames.empty();
}

// Soft gradients with hard-edged bars and mild colour.
void MakeScene()
{
    // Luma runs from 50 to at most 50 + 60 + 79 = 189 and chroma from 108 to 148, around the
    // neutral 128, so no value wraps in a byte.
    std::vector<uint8_t> frame(kFrameBytes);
    for (int r = 0; r < kHeight; ++r)
        for (int c = 0; c < kWidth; ++c)
            frame[size_t(r) * kWidth + c] =
                uint8_t(50 + ((c / 64 + r / 48) % 2) * 60 + (c * 80) / kWidth);
    for (size_t i = size_t(kWidth) * kHeight; i < frame.size(); ++i)
        frame[i] = uint8_t(108 + i % 41);
    g_frames.push_back(std::move(frame));
}

const uint8_t* U(const uint8_t* frame)
{
    return frame + size_t(kWidth) * kHeight;
}
const uint8_t* V(const uint8_t* frame)
{
    return U(frame) + size_t(kWidth / 2) * (kHeight / 2);
}

EngineHandle StartHandle(benchmark::State& state)
{
    static const EnhanceResult initialised = MIVO_HDReady_Init();
    benchmark::DoNotOptimize(initialised);
    // The callers recognise failure by a negative handle, not by the return code, hence the start
    // at -1.
    EngineHandle h = -1;
    if (MIVO_HDReady_Start(&h) != ENH_OK)
        state.SkipWithError("no handle");
    return h;
}

void Finish(benchmark::State& state)
{
    // One picture per iteration, so the iteration rate is the picture rate.
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames"] = double(g_frames.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

void BM_HDReadySeparate(benchmark::State& state)
{
    const EngineHandle h = StartHandle(state);
    if (h < 0)
        return;
    // Two bytes per pixel, 4147200 in all, where an I420 picture fills only the first 3110400.
    std::vector<uint8_t> out(2 * size_t(kWidth) * kHeight); // the player's work buffer
    size_t next = 0;
    for (auto _ : state) {
        const uint8_t* in = g_frames[next].data();
        // With the single synthetic picture this stays at 0, as (0 + 1) % 1 is 0.
        next = (next + 1) % g_frames.size();
        const int r = MIVO_HDReady_Yuv420(h, in, U(in), V(in), kWidth, kHeight, kWidth,
                                          kWidth / 2, out.data());
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void BM_HDReadyInPlace(benchmark::State& state)
{
    const EngineHandle h = StartHandle(state);
    if (h < 0)
        return;
    std::vector<uint8_t> work(2 * size_t(kWidth) * kHeight);
    size_t next = 0;
    for (auto _ : state) {
        // The call overwrites its own input, so each iteration needs a fresh picture; otherwise it
        // would enhance the previous result again. The timer is paused so that this copy is not
        // counted as enhancement.
        state.PauseTiming();
        std::memcpy(work.data(), g_frames[next].data(), kFrameBytes);
        next = (next + 1) % g_frames.size();
        state.ResumeTiming();
        uint8_t* b = work.data();
        const int r = MIVO_HDReady_Yuv420(h, b, U(b), V(b), kWidth, kHeight, kWidth, kWidth / 2,
                                          b);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void BM_Copy(benchmark::State& state)
{
    // Allocated before the loop, so that only the copying is timed.
    std::vector<uint8_t> out(kFrameBytes);
    size_t next = 0;
    for (auto _ : state) {
        std::memcpy(out.data(), g_frames[next].data(), kFrameBytes);
        next = (next + 1) % g_frames.size();
        benchmark::ClobberMemory();
    }
    Finish(state);
}

} // namespace

BENCHMARK(BM_HDReadySeparate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HDReadyInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    std::string framesPath;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        // Takes out the one flag this program handles itself; the others, with the program name
        // first, go on to the benchmark library.
        if (!std::strncmp(argv[i], "--frames=", 9))
            framesPath = argv[i] + 9;
        else
            rest.push_back(argv[i]);
    }
    if (!framesPath.empty()) {
        if (!LoadFrames(framesPath)) {
            std::fprintf(stderr, "bench_hdready: no 1920x1080 I420 frame in %s\n",
                         framesPath.c_str());
            return 1;
        }
    } else {
        MakeScene();
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
