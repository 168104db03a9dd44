// Stabilization of one picture through the C interface, beside FFmpeg's deshake
// filter on the same decoded pictures in the same run. The process is bound to a
// single processor first, so both run single-threaded (OpenCV's thread pool and
// the ffmpeg child see one processor).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ShakingVideo.h"
#include "VideoStabApi.h"

namespace {

constexpr int kPictures = 30;

const stab_video::ShakingVideo& Video(int width, int height)
{
    static std::map<std::pair<int, int>, std::unique_ptr<stab_video::ShakingVideo>> videos;
    auto& v = videos[{width, height}];
    if (!v)
        v = std::make_unique<stab_video::ShakingVideo>(
            stab_video::MakeShakingVideo(width, height, kPictures, 8.f, 7));
    return *v;
}

void BM_VideoStab(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const auto& video = Video(w, h);
    if (!video.error.empty()) {
        state.SkipWithError(video.error.c_str());
        return;
    }
    static const EnhanceResult initialised = MIVO_VideoStab_Init();
    benchmark::DoNotOptimize(initialised);
    EngineHandle handle = -1;
    if (MIVO_VideoStab_Start(&handle) != ENH_OK) {
        state.SkipWithError("no handle");
        return;
    }
    std::vector<uint8_t> out(size_t(w) * h * 3 / 2);
    size_t n = 0;
    auto feed = [&] {
        const auto& p = video.decoded[n++ % video.decoded.size()];
        return MIVO_VideoStab_Yuv420(handle, p.y.data(), p.u.data(), p.v.data(), w, h, w, w / 2,
                                     out.data());
    };
    for (int i = 0; i < 11; ++i) // past the buffering pictures
        feed();
    for (auto _ : state) {
        const int r = feed();
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Seconds that ffmpeg takes over the raw pictures with the given filter.
double FfmpegSeconds(const std::string& raw, int w, int h, const char* filter)
{
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 "
                            "-filter_threads 1 -f rawvideo -pix_fmt yuv420p -s " +
                            std::to_string(w) + "x" + std::to_string(h) + " -i " + raw +
                            " -vf " + filter + " -f null - >/dev/null 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    const int status = std::system(cmd.c_str());
    const auto t1 = std::chrono::steady_clock::now();
    return status == 0 ? std::chrono::duration<double>(t1 - t0).count() : -1.0;
}

// Milliseconds per picture of deshake alone: a run with deshake less a run with
// the null filter over the same file.
void BM_FfmpegDeshake(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const auto& video = Video(w, h);
    if (!video.error.empty()) {
        state.SkipWithError(video.error.c_str());
        return;
    }
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        state.SkipWithError("skipped: ffmpeg not found");
        return;
    }
    char path[] = "/tmp/videostab_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    const std::string raw = path;
    if (FILE* f = std::fopen(path, "wb")) {
        // Enough pictures that the start of ffmpeg weighs little.
        for (int round = 0; round < 4; ++round)
            for (const auto& p : video.decoded) {
                std::fwrite(p.y.data(), 1, p.y.size(), f);
                std::fwrite(p.u.data(), 1, p.u.size(), f);
                std::fwrite(p.v.data(), 1, p.v.size(), f);
            }
        std::fclose(f);
    }
    const double pictures = 4.0 * double(video.decoded.size());
    for (auto _ : state) {
        const double with = FfmpegSeconds(raw, w, h, "deshake");
        const double without = FfmpegSeconds(raw, w, h, "null");
        if (with < 0 || without < 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime(std::max(with - without, 0.0) / pictures);
    }
    std::remove(path);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

} // namespace

BENCHMARK(BM_VideoStab)->Args({704, 576})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegDeshake)
    ->Args({704, 576})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char** argv)
{
    // One processor for this process and the ffmpeg it starts.
    cpu_set_t one;
    CPU_ZERO(&one);
    const int cpu = sched_getcpu();
    CPU_SET(cpu >= 0 ? cpu : 0, &one);
    sched_setaffinity(0, sizeof one, &one);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
