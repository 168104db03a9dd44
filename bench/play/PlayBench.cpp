// Play through the player's exports.
//
//   bench_play [--es-dir=DIR] [benchmark flags]
//
// BM_DecodeCallbackPlay/slices: a 1920 x 1080 H.264 recording of 200 frames played in
//   decode-callback mode (Play with window 0, every frame handed to DecCallBack, nothing
//   shown or paced): process CPU time and wall time per frame from the first frame handed
//   to the last (mean and least of the iterations), and the time from Play to the first
//   frame. With --es-dir the recording's elementary stream is written there as
//   es_<slices>slice.h264, for ffmpeg to decode in the same run (run_play_bench.sh).
// BM_UnpacedPlay/slices/cpus: a 300-frame 1080p recording decoded unpaced through the
//   exports, in turn with libavcodec's default decoding of the same access units (see
//   its section).
// BM_PortsPlaying/ports/picture/window: that many ports play one H.264 recording at 25
//   frames per second into memory windows at once, display included: the process's CPU
//   time over the wall time, as a share of one core, and the pictures shown per port per
//   second. Pictures and windows are D1 (704 x 576), CIF (352 x 288), 720p or 1080p:
//   16 D1 ports into D1 and into CIF windows, 4 1080p ports into 720p windows.

#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PortsShown.h"
#include "RecWriter.h"
#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"
#include "VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using namespace tavlo::bench;

using Clock = std::chrono::steady_clock;

std::string g_esDir;
std::string g_workDir = "/tmp";

// Access units coded before the benchmark runs.
class CodedSource : public tavlo::rec::VideoSource {
public:
    CodedSource(std::vector<tavlo::videoenc::EncodedFrame> frames, uint16_t w, uint16_t h)
        : m_frames(std::move(frames)), m_width(w), m_height(h)
    {
    }
    uint16_t Width() const override { return m_width; }
    uint16_t Height() const override { return m_height; }
    bool Next(tavlo::rec::AccessUnit& out) override
    {
        if (m_next >= m_frames.size())
            return false;
        out.bytes = m_frames[m_next].data;
        out.key = m_frames[m_next].key;
        ++m_next;
        return true;
    }

private:
    std::vector<tavlo::videoenc::EncodedFrame> m_frames;
    uint16_t m_width, m_height;
    size_t m_next = 0;
};

bool Exists(const std::string& path)
{
    return !path.empty() && std::ifstream(path).good();
}

// A recording file of the synthetic scene; its path, or empty on failure. In an --es-dir
// the files of an earlier run are taken again.
// With keep, the access units are kept there too (and always coded anew).
std::string MakeRecording(const std::string& name, uint16_t width, uint16_t height,
                          uint32_t frames, uint32_t gop, int slices, const std::string& esPath,
                          std::vector<tavlo::videoenc::EncodedFrame>* keep = nullptr)
{
    const std::string path = g_workDir + "/bench_play_" + name + ".rec";
    if (!keep && !g_esDir.empty() && Exists(path) && (esPath.empty() || Exists(esPath)))
        return path;
    auto coded = tavlo::videoenc::EncodeSynthetic(tavlo::videoenc::Codec::H264, width, height,
                                                  int(frames), int(gop), 25, slices);
    if (coded.size() != frames)
        return {};
    if (keep)
        *keep = coded;
    if (!esPath.empty()) {
        const auto es = tavlo::videoenc::JoinStream(coded);
        std::ofstream(esPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(es.data()), std::streamsize(es.size()));
    }
    CodedSource source(std::move(coded), width, height);
    tavlo::rec::RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = frames;
    const auto recording = tavlo::rec::WriteRecording(plan, source);
    return tavlo::rec::SaveFile(path, recording.bytes) ? path : std::string();
}

// ---- Decode-callback play ----------------------------------------------------------------

struct Handed {
    std::mutex mutex;
    std::condition_variable cv;
    uint32_t count = 0;
    Clock::time_point first, last;
    double firstCpu = 0, lastCpu = 0;
};
Handed g_handed;

void TAVLO_CALL CountFrame(int32_t, uint8_t* y, int32_t, FrameInfo*, uint8_t*, uint8_t*)
{
    benchmark::DoNotOptimize(y);
    const double cpu = ProcessCpuSeconds();
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(g_handed.mutex);
    if (g_handed.count++ == 0) {
        g_handed.first = now;
        g_handed.firstCpu = cpu;
    }
    g_handed.last = now;
    g_handed.lastCpu = cpu;
    g_handed.cv.notify_all();
}

constexpr uint32_t kLargeFrames = 200;
constexpr uint32_t kUnpacedFrames = 300;

// Wall and process CPU seconds from the first picture to the last of a run.
struct Span {
    double wall = 0;
    double cpu = 0;
};

// Plays the recording once in decode-callback mode: from the first frame handed over to
// the last; startup the time from Play to the first. Nothing when not every frame came.
std::optional<Span> PlayHandedOver(const std::string& path, uint32_t frames, double& startup)
{
    constexpr uint32_t port = 0;
    if (Tavlo_MP4Play_OpenFile(port, path.c_str()) != 1)
        return std::nullopt;
    Tavlo_MP4Play_SetDecCallBack(port, CountFrame);
    {
        std::lock_guard lock(g_handed.mutex);
        g_handed.count = 0;
    }
    const Clock::time_point t0 = Clock::now();
    Tavlo_MP4Play_Play(port, 0);
    bool all = false;
    Span span;
    {
        std::unique_lock lock(g_handed.mutex);
        all = g_handed.cv.wait_for(lock, std::chrono::seconds(120),
                                   [&] { return g_handed.count >= frames; });
        // From the first frame handed to the last: the thread's start, the decoder
        // instance's creation and the first decode are counted apart.
        span.wall = std::chrono::duration<double>(g_handed.last - g_handed.first).count();
        span.cpu = g_handed.lastCpu - g_handed.firstCpu;
        startup = std::chrono::duration<double>(g_handed.first - t0).count();
    }
    Tavlo_MP4Play_Stop(port);
    Tavlo_MP4Play_CloseFile(port);
    return all ? std::optional<Span>(span) : std::nullopt;
}

// Mean and least per frame over the iterations, as counters.
struct Spans {
    double wall = 0, cpu = 0, bestWall = 1e9, bestCpu = 1e9;
    int64_t runs = 0;
    void Add(const Span& s)
    {
        wall += s.wall;
        cpu += s.cpu;
        bestWall = std::min(bestWall, s.wall);
        bestCpu = std::min(bestCpu, s.cpu);
        ++runs;
    }
    void Report(benchmark::State& state, uint32_t frames) const
    {
        const double n = double(frames - 1);
        const double all = double(std::max<int64_t>(runs, 1)) * n;
        state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / all;
        state.counters["wall_ms_per_frame"] = wall * 1000.0 / all;
        // The least of the iterations, for a comparison on a shared machine.
        state.counters["best_cpu_ms_per_frame"] = bestCpu * 1000.0 / n;
        state.counters["best_wall_ms_per_frame"] = bestWall * 1000.0 / n;
        state.counters["frames"] = frames;
    }
};

void BM_DecodeCallbackPlay(benchmark::State& state)
{
    const int slices = int(state.range(0));
    const std::string es =
        g_esDir.empty() ? std::string() : g_esDir + "/es_" + std::to_string(slices) + "slice.h264";
    const std::string path =
        MakeRecording("1080p_" + std::to_string(slices), 1920, 1080, kLargeFrames, 50, slices, es);
    if (path.empty()) {
        state.SkipWithError("the recording could not be made");
        return;
    }
    Spans spans;
    double startup = 0;
    for (auto _ : state) {
        double first = 0;
        const std::optional<Span> span = PlayHandedOver(path, kLargeFrames, first);
        if (!span) {
            state.SkipWithError("not every frame was handed over");
            break;
        }
        state.SetIterationTime(span->wall);
        spans.Add(*span);
        startup += first;
    }
    if (g_esDir.empty())
        std::remove(path.c_str());
    spans.Report(state, kLargeFrames);
    state.counters["first_frame_ms"] = startup * 1000.0 / double(state.iterations());
}

BENCHMARK(BM_DecodeCallbackPlay)
    ->Arg(1)
    ->Arg(8)
    ->ArgName("slices")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// ---- Unpaced decoding beside libavcodec's default -----------------------------------------
//
// BM_UnpacedPlay/slices/cpus: a 1920 x 1080 H.264 recording of 300 frames played in
//   decode-callback mode, as BM_DecodeCallbackPlay, and in turn with each run the same
//   access units decoded with libavcodec's default settings (as many threads as FFmpeg's
//   default chooses: thread count 0, frame and slice threads) in the same process, timed
//   the same way from the first picture to the last. Counters: the player's figures, the
//   reference's (ref_), and the player's against the reference's, least of each. With
//   cpus 1 the process runs on one CPU (FFmpeg's default then takes one thread, as the
//   player does) and the reference is given one thread: there CPU time per frame is
//   compared.

// The calling thread (and the threads it starts) on one CPU, or on all it had, for a
// scope.
class OneCpu {
public:
    explicit OneCpu(bool on) : m_on(on)
    {
        if (!m_on)
            return;
        sched_getaffinity(0, sizeof(m_saved), &m_saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        const int cpu = sched_getcpu();
        CPU_SET(cpu < 0 ? 0 : cpu, &one);
        sched_setaffinity(0, sizeof(one), &one);
    }
    ~OneCpu()
    {
        if (m_on)
            sched_setaffinity(0, sizeof(m_saved), &m_saved);
    }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;

private:
    bool m_on;
    cpu_set_t m_saved{};
};

// One decode of the access units with libavcodec: first picture to last.
std::optional<Span> DecodeWithLibavcodec(const std::vector<tavlo::videoenc::EncodedFrame>& coded,
                                         int threads)
{
    const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = dec ? avcodec_alloc_context3(dec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::optional<Span> result;
    if (ctx && pkt && frame) {
        ctx->thread_count = threads;
        if (avcodec_open2(ctx, dec, nullptr) == 0) {
            uint32_t pictures = 0;
            Clock::time_point first, last;
            double firstCpu = 0, lastCpu = 0;
            const auto take = [&] {
                while (avcodec_receive_frame(ctx, frame) == 0) {
                    benchmark::DoNotOptimize(frame->data[0]);
                    const double cpu = ProcessCpuSeconds();
                    const Clock::time_point now = Clock::now();
                    if (pictures++ == 0) {
                        first = now;
                        firstCpu = cpu;
                    }
                    last = now;
                    lastCpu = cpu;
                    av_frame_unref(frame);
                }
            };
            for (const auto& f : coded) {
                if (av_new_packet(pkt, int(f.data.size())) < 0)
                    break;
                std::memcpy(pkt->data, f.data.data(), f.data.size());
                avcodec_send_packet(ctx, pkt);
                av_packet_unref(pkt);
                take();
            }
            avcodec_send_packet(ctx, nullptr);
            take();
            if (pictures == coded.size())
                result = Span{std::chrono::duration<double>(last - first).count(),
                              lastCpu - firstCpu};
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return result;
}

void BM_UnpacedPlay(benchmark::State& state)
{
    const int slices = int(state.range(0));
    const bool one = state.range(1) == 1;
    std::vector<tavlo::videoenc::EncodedFrame> coded;
    const std::string path = MakeRecording("unpaced_" + std::to_string(slices), 1920, 1080,
                                           kUnpacedFrames, 50, slices, {}, &coded);
    if (path.empty()) {
        state.SkipWithError("the recording could not be made");
        return;
    }
    const OneCpu pinned(one);
    Spans player, ref;
    for (auto _ : state) {
        double first = 0;
        const std::optional<Span> ours = PlayHandedOver(path, kUnpacedFrames, first);
        if (!ours) {
            state.SkipWithError("not every frame was handed over");
            break;
        }
        const std::optional<Span> theirs = DecodeWithLibavcodec(coded, one ? 1 : 0);
        if (!theirs) {
            state.SkipWithError("libavcodec did not give every picture");
            break;
        }
        state.SetIterationTime(ours->wall);
        player.Add(*ours);
        ref.Add(*theirs);
    }
    std::remove(path.c_str());
    player.Report(state, kUnpacedFrames);
    const double n = double(kUnpacedFrames - 1);
    state.counters["ref_best_wall_ms_per_frame"] = ref.bestWall * 1000.0 / n;
    state.counters["ref_best_cpu_ms_per_frame"] = ref.bestCpu * 1000.0 / n;
    // The player's throughput as a share of libavcodec's (goal at least 0.95), and its
    // CPU per frame against libavcodec's (goal with one thread at most 1.1).
    state.counters["speed_ratio"] = ref.bestWall / player.bestWall;
    state.counters["cpu_ratio"] = player.bestCpu / ref.bestCpu;
}

BENCHMARK(BM_UnpacedPlay)
    ->Args({8, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"slices", "cpus"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// ---- Many ports playing at once ----------------------------------------------------------

void BM_PortsPlaying(benchmark::State& state)
{
    const uint32_t ports = uint32_t(state.range(0));
    const Size picture = kSizes[state.range(1)];
    const Size window = kSizes[state.range(2)];
    // Ten seconds of recording: the measure ends well before the end of the file.
    const std::string path = MakeRecording("ports_" + std::to_string(picture.width), picture.width,
                                           picture.height, 250, 25, 1, {});
    if (path.empty()) {
        state.SkipWithError("the recording could not be made");
        return;
    }
    double share = 0, perPort = 0;
    for (auto _ : state) {
        std::vector<TAVLO_HWND> windows;
        for (uint32_t p = 0; p < ports; ++p)
            windows.push_back(TavloPlatform_CreateMemoryWindow(
                int32_t(p % 4) * window.width, int32_t(p / 4) * window.height, window.width,
                window.height));
        const PortsMeasure m =
            PlayAndMeasure(windows, path, std::chrono::seconds(4), [] { return 0.0; });
        state.SetIterationTime(m.wall);
        share += m.cpuShare;
        perPort += m.picturesPerPortPerS;
        for (TAVLO_HWND w : windows)
            TavloPlatform_DestroyMemoryWindow(w);
    }
    if (g_esDir.empty())
        std::remove(path.c_str());
    const double n = double(state.iterations());
    state.counters["cpu_share_of_one_core"] = share / n;
    state.counters["pictures_per_port_per_s"] = perPort / n;
}

BENCHMARK(BM_PortsPlaying)
    ->ArgNames({"ports", "picture", "window"})
    ->Args({16, 0, 0})
    ->Args({16, 0, 1})
    ->Args({4, 3, 2})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (!std::strncmp(argv[i], "--es-dir=", 9))
            g_esDir = argv[i] + 9;
        else
            rest.push_back(argv[i]);
    }
    if (!g_esDir.empty())
        g_workDir = g_esDir;
    TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_NULL);
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
