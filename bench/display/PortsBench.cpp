// Ports playing H.264 recordings at 25 frames per second through the player's exports,
// display included, into memory windows and into X11 windows made by the client, side
// by side in one run: the client's CPU time over the wall time (a share of one core,
// from CLOCK_PROCESS_CPUTIME_ID, so the machine's other load does not count), the X
// server's CPU share beside it (from /proc), and the pictures shown per port per second.
//
//   BM_PortsPlaying/ports/picture/window/x11: 16 D1 (704 x 576) ports into CIF
//   (352 x 288) windows and 4 1080p ports into 720p windows, each with memory windows
//   (x11:0) and X11 windows (x11:1). Skipped without an X display.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "PortsShown.h"
#include "RecWriter.h"
#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"
#include "XServer.h"

namespace {

using namespace tavlo::bench;

constexpr uint32_t kFrames = 150; // six seconds, longer than a measure

std::string RecordingPath(const Size& size)
{
    return "/tmp/bench_display_ports_" + std::to_string(getpid()) + "_" +
           std::to_string(size.width) + ".rec";
}

// An H.264 recording of the writer's synthetic scene, made once per size.
std::string Recording(const Size& size)
{
    const std::string path = RecordingPath(size);
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return path;
    }
    auto source = tavlo::rec::MakeVideoSource(tavlo::rec::VideoCodec::H264, uint16_t(size.width),
                                              uint16_t(size.height), 25);
    if (!source)
        return {};
    tavlo::rec::RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = kFrames;
    const auto recording = tavlo::rec::WriteRecording(plan, *source);
    return tavlo::rec::SaveFile(path, recording.bytes) ? path : std::string();
}

void BM_PortsPlaying(benchmark::State& state)
{
    const uint32_t ports = uint32_t(state.range(0));
    const Size picture = kSizes[state.range(1)];
    const Size window = kSizes[state.range(2)];
    const bool x11 = state.range(3) != 0;
    tavlo::bench::XServer server;
    if (!server.Usable()) {
        state.SkipWithError("no X display");
        return;
    }
    const std::string path = Recording(picture);
    if (path.empty()) {
        state.SkipWithError("the recording could not be made");
        return;
    }
    double client = 0, xserver = 0, perPort = 0;
    for (auto _ : state) {
        std::vector<TAVLO_HWND> windows;
        for (uint32_t p = 0; p < ports; ++p) {
            const int32_t x = int32_t(p % 4) * window.width;
            const int32_t y = int32_t(p / 4) * window.height;
            windows.push_back(x11 ? server.MakeWindow(x, y, unsigned(window.width),
                                                      unsigned(window.height))
                                  : TavloPlatform_CreateMemoryWindow(x, y, window.width,
                                                                     window.height));
        }
        const PortsMeasure m = PlayAndMeasure(windows, path, std::chrono::seconds(4),
                                              [&] { return server.CpuSeconds(); });
        state.SetIterationTime(m.wall);
        client += m.cpuShare;
        xserver += m.otherShare;
        perPort += m.picturesPerPortPerS;
        if (!x11)
            for (TAVLO_HWND w : windows)
                TavloPlatform_DestroyMemoryWindow(w);
        server.DestroyWindows();
    }
    const double n = double(state.iterations());
    state.counters["client_cpu_share"] = client / n;
    state.counters["server_cpu_share"] = xserver / n;
    state.counters["pictures_per_port_per_s"] = perPort / n;
}

BENCHMARK(BM_PortsPlaying)
    ->ArgNames({"ports", "picture", "window", "x11"})
    ->Args({16, 0, 1, 0})
    ->Args({16, 0, 1, 1})
    ->Args({4, 3, 2, 0})
    ->Args({4, 3, 2, 1})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_NULL);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Size& s : {kSizes[0], kSizes[3]})
        std::remove(RecordingPath(s).c_str());
    return 0;
}
