// CopyPictureToSurface on a 1920 x 1080 picture into a surface of the same size (and
// of half and a quarter of it), at neutral settings (a plain copy) and with brightness
// and contrast, beside memcpy of the same planes; and the adjusted copy on each of its
// paths (0 byte by byte, 1 SSE2, 2 AVX2).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "display/PictureCopy.h"

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080, kPitch = 1920;

// The three source planes at 4:2:0 sizes and one destination: y holds 2,073,600 bytes, u and v
// 518,400 each, and surface their sum, 3,110,400.
struct Frame {
    std::vector<uint8_t> y, u, v, surface;
    Frame()
        : y(size_t(kWidth) * kHeight), u(size_t(kWidth / 2) * (kHeight / 2)),
          v(size_t(kWidth / 2) * (kHeight / 2)), surface(size_t(kPitch) * kHeight * 3 / 2)
    {
        // The cast wraps at 256. Since 1920 * 7 is 128 modulo 256, the i / 1920 term makes each
        // row start 129 above the one before, not just 128.
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t(i * 7 + i / 1920);
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = uint8_t(i * 3);
            v[i] = uint8_t(i * 5);
        }
    }
};

// The surface buffer is sized for the full picture, so surfaceWidth and surfaceHeight must not
// exceed 1920 x 1080. Building the Frame stays outside the timed loop.
void CopyAt(benchmark::State& state, int32_t bright, int32_t contrast, int32_t surfaceWidth,
            int32_t surfaceHeight, tavlo::CopyPath path = tavlo::BestCopyPath())
{
    Frame f;
    const tavlo::PictureView picture{f.y.data(), f.u.data(), f.v.data(), kWidth, kHeight,
                                     kWidth, 0};
    const tavlo::SurfaceView surface{f.surface.data(), surfaceWidth, surfaceHeight, surfaceWidth};
    for (auto _ : state) {
        tavlo::CopyPictureToSurface(picture, surface, bright, contrast, path);
        // Makes the compiler treat the surface as read, so the stores into it cannot be dropped.
        benchmark::ClobberMemory();
    }
    // Counts the source picture, 3,110,400 bytes per copy, whatever the surface size. The half and
    // quarter runs therefore report source bytes consumed, not bytes written.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3 / 2);
}

// 8 is the neutral value of both settings; the adjusted runs use 11 for brightness and 12 for
// contrast.
void BM_CopyNeutral(benchmark::State& s) { CopyAt(s, 8, 8, kWidth, kHeight); }
void BM_CopyBrightContrast(benchmark::State& s) { CopyAt(s, 11, 12, kWidth, kHeight); }
void BM_CopyBrightOnly(benchmark::State& s) { CopyAt(s, 11, 8, kWidth, kHeight); }
void BM_CopyHalfNeutral(benchmark::State& s) { CopyAt(s, 8, 8, kWidth / 2, kHeight / 2); }
void BM_CopyHalfBrightContrast(benchmark::State& s) { CopyAt(s, 11, 12, kWidth / 2, kHeight / 2); }
void BM_CopyQuarterNeutral(benchmark::State& s) { CopyAt(s, 8, 8, kWidth / 4, kHeight / 4); }
void BM_CopyQuarterBrightContrast(benchmark::State& s) { CopyAt(s, 11, 12, kWidth / 4, kHeight / 4); }
void BM_CopyBrightContrastPath(benchmark::State& s)
{
    const auto path = tavlo::CopyPath(s.range(0));
    // Relies on the CopyPath values rising from the plainest path to the most demanding one.
    // Returning before CopyAt keeps an unsupported path from being run.
    if (path > tavlo::BestCopyPath()) {
        s.SkipWithError("this processor lacks the path");
        return;
    }
    CopyAt(s, 11, 12, kWidth, kHeight, path);
}

void BM_Memcpy(benchmark::State& state)
{
    Frame f;
    for (auto _ : state) {
        std::memcpy(f.surface.data(), f.y.data(), f.y.size());
        std::memcpy(f.surface.data() + f.y.size(), f.v.data(), f.v.size());
        // V goes ahead of U in the surface. U starts at 5/4 of the luma size, 2,592,000, which is
        // just past the 2,073,600 luma and 518,400 V bytes.
        std::memcpy(f.surface.data() + f.y.size() * 5 / 4, f.u.data(), f.u.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3 / 2);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyNeutral)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyBrightOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyBrightContrast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyHalfNeutral)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyHalfBrightContrast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyQuarterNeutral)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyQuarterBrightContrast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyBrightContrastPath)->ArgName("path")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace
