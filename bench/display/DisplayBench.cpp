// One shown picture, 1920 x 1080 into a 1280 x 720 or a 1920 x 1080 memory window: the
// presenter's lock, copy, unlock and present (one_pass:0), or its lock and one-pass
// present from the picture's planes as the play thread shows it (one_pass:1), beside its references in the same run: a
// bare scale of the same conversion (with SWS_BILINEAR, and with the flags the blit
// once used) and a memcpy of the 1080p picture's RGB32 pixels; the same present into an
// X11 window, with the X server's CPU time beside it; a small present into an X11
// window while other threads present large ones. And the lock and unlock
// alone, with one or two monitors, which is what a picture pays for the rebuild decision.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <memory>
#include <vector>

#include "PresenterFixture.h"
#include "XServer.h"

namespace {

using namespace tavlo;
using namespace tavlo::test;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int32_t kWindowWidth = 1280;
constexpr int32_t kWindowHeight = 720;

// The window is state.range(0) x state.range(1); state.range(2) chooses the sequence.
int32_t ShowAs(benchmark::State& state, CDraw& draw, TAVLO_HWND window, const Picture& pic)
{
    return state.range(2) ? ShowInOne(draw, window, pic) : Show(draw, window, pic);
}

// The window's sides, the sequence, and the gap between pictures (0: none).
void PresentCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"window_w", "h", "one_pass", "gap_us"})
        ->Args({kWindowWidth, kWindowHeight, 0, 0})
        ->Args({kWindowWidth, kWindowHeight, 1, 0})
        ->Args({kWidth, kHeight, 0, 0})
        ->Args({kWidth, kHeight, 1, 0})
        ->Args({kWidth, kHeight, 1, 5000});
}

void PresenterFrame(benchmark::State& state)
{
    const auto gap = std::chrono::microseconds(state.range(3));
    const TavloRect monitor{0, 0, 1920, 1080};
    TavloPlatform_SetVirtualMonitors(&monitor, 1);
    EnumerateMonitors();
    MemoryWindow window(0, 0, int32_t(state.range(0)), int32_t(state.range(1)));
    const Picture pic = MakeGrid(kWidth, kHeight, 4);
    CDraw draw;
    if (ShowAs(state, draw, window.Handle(), pic) != 1) {
        state.SkipWithError("the presenter did not set up");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ShowAs(state, draw, window.Handle(), pic));
        if (gap.count())
            std::this_thread::sleep_for(gap);
    }
    draw.ReleaseAll();
}
// gap_us as for the X11 window below.
BENCHMARK(PresenterFrame)
    ->Apply(PresentCases)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// The same into an X11 window of the window's size that the benchmark made: the
// presenter's time in the benchmark's process, and the X server's CPU time per picture
// (its copy out of the shared image) beside it. Pictures follow each other at once
// (gap_us:0), so that each waits for the server to have read the one before, or
// gap_us apart, as a port shows them (40,000 at 25 fps). Skipped without an X display.
void PresenterFrameX11(benchmark::State& state)
{
    const auto gap = std::chrono::microseconds(state.range(3));
    TavloPlatform_SetVirtualMonitors(nullptr, 0);
    EnumerateMonitors();
    tavlo::bench::XServer server;
    const TAVLO_HWND window =
        server.MakeWindow(0, 0, unsigned(state.range(0)), unsigned(state.range(1)));
    if (!window) {
        state.SkipWithError("no X display");
        return;
    }
    const Picture pic = MakeGrid(kWidth, kHeight, 4);
    CDraw draw;
    if (ShowAs(state, draw, window, pic) != 1) {
        state.SkipWithError("the presenter did not set up");
        return;
    }
    const double server0 = server.CpuSeconds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ShowAs(state, draw, window, pic));
        if (gap.count())
            std::this_thread::sleep_for(gap);
    }
    // One more query after the last image: the server has copied it when it answers.
    TavloRect rect{};
    TavloPlatform_GetWindowRect(window, &rect);
    state.counters["server_ms_per_picture"] =
        (server.CpuSeconds() - server0) * 1000.0 / double(state.iterations());
    draw.ReleaseAll();
}
BENCHMARK(PresenterFrameX11)
    ->Apply(PresentCases)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// A CIF picture presented into a CIF X11 window while `others` threads present 1080p
// pictures into 1080p windows as fast as they can: the wall time of the small present
// (mean and longest), which shows how long one port waits for the others' images and
// round trips. The small pictures follow each other at once (gap_us:0: each waits for
// the server to have read its last one, behind the others' images), or gap_us apart,
// as a port shows them. Skipped without an X display.
void PresentBesideLargeOnes(benchmark::State& state)
{
    const auto gap = std::chrono::microseconds(state.range(1));
    TavloPlatform_SetVirtualMonitors(nullptr, 0);
    EnumerateMonitors();
    tavlo::bench::XServer server;
    const TAVLO_HWND small = server.MakeWindow(0, 0, 352, 288);
    if (!small) {
        state.SkipWithError("no X display");
        return;
    }
    const int others = int(state.range(0));
    std::vector<TAVLO_HWND> large;
    for (int i = 0; i < others; ++i)
        large.push_back(server.MakeWindow(400, 0, kWidth, kHeight));
    const Picture cif = MakeGrid(352, 288, 4);
    const Picture full = MakeGrid(kWidth, kHeight, 4);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (TAVLO_HWND window : large)
        threads.emplace_back([&, window] {
            CDraw draw;
            while (!stop)
                ShowInOne(draw, window, full);
            draw.ReleaseAll();
        });
    CDraw draw;
    ShowInOne(draw, small, cif);
    double longest = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ShowInOne(draw, small, cif));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        longest = std::max(longest, s);
        if (gap.count())
            std::this_thread::sleep_for(gap);
    }
    stop = true;
    for (std::thread& t : threads)
        t.join();
    draw.ReleaseAll();
    state.counters["longest_us"] = longest * 1e6;
}
BENCHMARK(PresentBesideLargeOnes)
    ->ArgNames({"others", "gap_us"})
    ->Args({0, 0})
    ->Args({3, 0})
    ->Args({0, 5000})
    ->Args({3, 5000})
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);

void LockAndUnlock(benchmark::State& state)
{
    const std::vector<TavloRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
    TavloPlatform_SetVirtualMonitors(monitors.data(), int32_t(state.range(0)));
    EnumerateMonitors();
    MemoryWindow window(100, 100, kWindowWidth, kWindowHeight);
    CDraw draw;
    uint8_t* bits = nullptr;
    if (!draw.LockSurface(window.Handle(), kWidth, kHeight, &bits) || !draw.UnlockSurface()) {
        state.SkipWithError("the presenter did not set up");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(draw.LockSurface(window.Handle(), kWidth, kHeight, &bits));
        benchmark::DoNotOptimize(draw.UnlockSurface());
    }
    draw.ReleaseAll();
    TavloPlatform_SetVirtualMonitors(nullptr, 0);
}
BENCHMARK(LockAndUnlock)->ArgName("monitors")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Planes and output 64-byte aligned, as the presenter's surfaces are: the scaler's best
// case, with the flags given.
void BareScale(benchmark::State& state, int flags)
{
    const Picture pic = MakeGrid(kWidth, kHeight, 4);
    auto aligned = [](size_t bytes) {
        return std::unique_ptr<uint8_t, decltype(&av_free)>(static_cast<uint8_t*>(av_malloc(bytes)),
                                                           &av_free);
    };
    auto y = aligned(size_t(kWidth) * kHeight);
    auto u = aligned(size_t(kWidth / 2) * (kHeight / 2));
    auto v = aligned(size_t(kWidth / 2) * (kHeight / 2));
    auto out = aligned(size_t(kWindowWidth) * kWindowHeight * 4);
    for (int32_t row = 0; row < kHeight; ++row)
        std::copy_n(&pic.y[size_t(row) * size_t(pic.stride)], kWidth, y.get() + size_t(row) * kWidth);
    for (int32_t row = 0; row < kHeight / 2; ++row) {
        const size_t from = size_t(row) * size_t(pic.stride / 2);
        std::copy_n(&pic.u[from], kWidth / 2, u.get() + size_t(row) * (kWidth / 2));
        std::copy_n(&pic.v[from], kWidth / 2, v.get() + size_t(row) * (kWidth / 2));
    }
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWindowWidth,
                                     kWindowHeight, AV_PIX_FMT_BGR0,
                                     flags, nullptr, nullptr, nullptr);
    const uint8_t* planes[4] = {y.get(), u.get(), v.get(), nullptr};
    const int strides[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
    uint8_t* dst[4] = {out.get(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {kWindowWidth * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(sws, planes, strides, 0, kHeight, dst, dstStrides);
        benchmark::DoNotOptimize(out.get());
    }
    sws_freeContext(sws);
}
BENCHMARK_CAPTURE(BareScale, bilinear, SWS_BILINEAR)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BareScale, bilinear_full_chroma, SWS_BILINEAR | SWS_FULL_CHR_H_INT)
    ->Unit(benchmark::kMicrosecond);

// The RGB32 pixels of a 1080p picture, from one buffer to another: copies following
// each other at once (gap_us:0), or gap_us apart as the paced presents above are, which
// finds the buffers where a present at that pace finds its picture and its window.
void Memcpy1080pRgb32(benchmark::State& state)
{
    const auto gap = std::chrono::microseconds(state.range(0));
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    std::vector<uint8_t> from(bytes, 0x40), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        if (gap.count())
            std::this_thread::sleep_for(gap);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(Memcpy1080pRgb32)
    ->ArgName("gap_us")
    ->Arg(0)
    ->Arg(5000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
