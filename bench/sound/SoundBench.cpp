// CPU cost of sound output: 16 ports playing at once through the null output for
// 10 s, each fed by a producer that waits for free blocks as the sound thread does.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "CpuClock.h"
#include "TavloPlatform.h"
#include "sound/Sound.h"

namespace {

using tavlo::bench::ProcessCpuSeconds;

// Measures the process's CPU time while one producer thread per port pushes the same tone block
// until a shared flag stops it. The ports are opened and playing before the clocks start, so setup
// is not counted. The producers are joined before the ports are stopped and destroyed, since each
// thread holds a bare pointer to its port.
void BM_SixteenPortsPlayingThroughNullOutput(benchmark::State& state)
{
    constexpr int kPorts = 16;
    const auto seconds = std::chrono::seconds(state.range(0));
    if (!TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_NULL)) {
        state.SkipWithError("the sound device has another output");
        return;
    }
    std::vector<int16_t> tone(tavlo::kPcmBlockBytes / 2);
    // The peak of 8000 stays well inside int16_t. The producers share this block and only read it.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lround(8000 * std::sin(2 * std::numbers::pi * 440 * double(i) / TAVLO_SOUND_RATE)));
    double cpuShare = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<tavlo::CSound>> ports;
        for (int i = 0; i < kPorts; ++i) {
            ports.push_back(std::make_unique<tavlo::CSound>());
            if (!ports.back()->Init() || !ports.back()->Play()) {
                state.SkipWithError("no sound output");
                // No producer has started yet, so leaving here only destroys the ports made so
                // far.
                return;
            }
        }
        std::atomic<bool> stop{false};
        std::atomic<int64_t> pushed{0};
        const double cpu0 = ProcessCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::vector<std::thread> producers;
        for (auto& port : ports)
            producers.emplace_back([&, sound = port.get()] {
                while (!stop.load())
                    pushed += sound->PushBlock(reinterpret_cast<const uint8_t*>(tone.data()),
                                               int32_t(tavlo::kPcmBlockBytes), 0);
            });
        std::this_thread::sleep_for(seconds);
        stop = true;
        for (auto& t : producers)
            t.join();
        for (auto& port : ports)
            port->Stop();
        // Taken after the joins and Stop calls, so wall and CPU time cover the same span. CPU time
        // sums all threads: 5 s of it over 10 s gives 0.5, and the share can exceed 1.
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        cpuShare = (ProcessCpuSeconds() - cpu0) / wall;
        state.counters["blocks_per_port_per_s"] = double(pushed.load()) / kPorts / wall;
    }
    state.counters["cpu_share_of_one_core"] = cpuShare;
}

// The argument is the seconds slept inside the body, so one iteration is a whole run.
BENCHMARK(BM_SixteenPortsPlayingThroughNullOutput)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
