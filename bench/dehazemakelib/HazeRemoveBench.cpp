// Defog of one picture through the C interface, single-threaded, beside a plain
// copy of the same picture into the same output buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "HazeRemoveApi.h"

namespace {

// Times the defog call and a memcpy on the same synthetic I420 picture, at two sizes each. Both
// benchmarks build their own Scene before the timed loop, so making the picture costs them
// nothing, and the input stays unchanged between iterations.
struct Scene {
    int width, height;
    // in must stay declared before out, whose size is taken from it.
    std::vector<uint8_t> in, out;

    // At 1920 x 1080 the buffer is 2073600 luma bytes and twice 518400 chroma bytes, 3110400 in
    // all. Luma runs from 140 to at most 140 + 40 + 29 = 209, so the cast never wraps.
    Scene(int w, int h) : width(w), height(h), in(size_t(w) * h * 3 / 2), out(in.size())
    {
        // A hazy scene: soft bars lifted toward a bright airlight, mild colour.
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                in[size_t(r) * w + c] = uint8_t(140 + ((c / 64 + r / 48) % 2) * 40 + (c * 30) / w);
        for (size_t i = size_t(w) * h; i < in.size(); ++i)
            in[i] = uint8_t(118 + i % 21);
    }
    const uint8_t* y() const { return in.data(); }
    const uint8_t* u() const { return in.data() + size_t(width) * height; }
    const uint8_t* v() const { return u() + size_t(width / 2) * (height / 2); }
};

void BM_HazeRemove(benchmark::State& state)
{
    Scene s(int(state.range(0)), int(state.range(1)));
    // Static, so the library is initialised once however often the benchmark function is entered.
    static const EnhanceResult initialised = MIVO_HazeRemove_Init();
    benchmark::DoNotOptimize(initialised);
    EngineHandle h = -1;
    if (MIVO_HazeRemove_Start(&h) != ENH_OK) {
        state.SkipWithError("no handle");
        return;
    }
    for (auto _ : state) {
        const int r = MIVO_HazeRemove_Yuv420(h, s.y(), s.u(), s.v(), s.out.data(), s.width,
                                             s.height, s.width, s.width / 2);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    MIVO_HazeRemove_Stop(h);
    // Input bytes in both benchmarks, which makes their rates directly comparable.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.in.size()));
}

void BM_Copy(benchmark::State& state)
{
    Scene s(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        std::memcpy(s.out.data(), s.in.data(), s.in.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.in.size()));
}

} // namespace

BENCHMARK(BM_HazeRemove)->Args({1920, 1080})->Args({704, 576})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Args({1920, 1080})->Args({704, 576})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
