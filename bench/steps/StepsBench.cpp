// One step back on a 1920 x 1080 H.264 recording with a key frame every 50 frames, the
// worst case: from frame 100 back to 99, the step reads from key frame 50 and decodes 49
// frames unseen before it hands 99 over. Beside it, in the same run, libavcodec decodes
// the same access units with one thread, as `ffmpeg -threads 1` would, and drains what
// it holds. Two recordings: without B-frames, and with 2 B-frames between reference
// pictures, where picture 99 comes out of the step's decoder only with the key frame
// 100 behind it (the step decodes frames 50 to 100).
//
//   bench_steps [benchmark flags]
//
// BM_StepBack/B: the play thread's step (the reader moved to the key frame as the play
//   loop moves it, then StepBackStep), in decode-callback mode so that the picture goes
//   to a DecCallBack instead of a window. BM_LibavcodecOneThread/B: the frames the step
//   decoded, through avcodec_send_packet and avcodec_receive_frame, then drained.
//   BM_LibavcodecToTheTarget/2: frames 50 to 99 only, then drained, the least that
//   gives picture 99. All report the process's CPU time per step. The repetitions are
//   interleaved, so that all see the same load of a shared machine; the last lines
//   give, per recording, the least of the step's CPU times over the least of
//   libavcodec's.

#include <benchmark/benchmark.h>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CpuClock.h"
#include "ports/Lifecycle.h"
#include "ports/play/PlayRun.h"
#include "ports/play/Steps.h"
#include "ports/PlayerPort.h"
#include "RecWriter.h"
#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"
#include "VideoSource.h"

namespace {

using namespace tavlo;
using tavlo::bench::ProcessCpuSeconds;

constexpr uint32_t kFrames = 101;   // key frames at 0, 50 and 100
constexpr uint32_t kFirstRead = 50; // the key frame the step starts from
constexpr uint32_t kTarget = 99;    // the frame before 100
constexpr uint32_t kSeekByFrame = 1;
constexpr int kRecordings = 2;
constexpr uint32_t kBFrames[kRecordings] = {0, 2};

using Units = std::vector<std::vector<uint8_t>>;

// One recording: its port, the payloads the step decodes and those of frames
// kFirstRead .. kTarget, as recorded, and the least CPU time per step over the
// repetitions.
struct Bench {
    uint32_t port = 0;
    std::string path;
    Units stepUnits;
    Units targetUnits;
    double stepCpu = 0;
    double libavCpu = 0;
    double targetCpu = 0;
};
Bench g_bench[kRecordings];

int IndexOf(int64_t bframes)
{
    return bframes == 0 ? 0 : 1;
}

void KeepLeast(double& least, double value)
{
    if (least == 0 || value < least)
        least = value;
}

void TAVLO_CALL NoDecodeCallback(int32_t, uint8_t*, int32_t, FrameInfo*, uint8_t*, uint8_t*) {}

// One step back from 100 to 99, as the play loop serves it.
void StepBack(PlayRun& run)
{
    PlayerPort& port = run.port;
    port.m_Play.m_nTargetFrame = kTarget;
    port.m_Play.m_bReqOneByOneBack = 1;
    port.m_MP4File.Seek(kTarget, kSeekByFrame);
    StepBackStep(run);
}

bool StepReachedTarget(PlayerPort& port)
{
    return port.m_Play.m_nLastFrameNum.load() - port.m_MP4File.FirstHeader().frameNum == kTarget;
}

// A run of the play thread's steps on the bench's port, without the thread.
struct StepRun {
    explicit StepRun(PlayerPort& p)
        : port(p), frame(AllocPayload(kMaxVideoPayload)),
          stop(p.m_Play.m_bStopPlay, std::make_shared<StopSignal>()), run(p, stop, frame.get())
    {
        port.m_Play.m_bStopPlay = 0;
        port.m_VideoDecoder.CreateInstance();
    }
    ~StepRun()
    {
        port.m_VideoDecoder.DestroyInstance();
        port.m_Play.m_bStopPlay = 1;
    }
    PlayerPort& port;
    PayloadBlock frame;
    RunStop stop;
    PlayRun run;
};

// Writes the recording, opens it on the bench's port and keeps the payloads of the frames
// one step decodes, and of those up to the target.
bool Prepare(Bench& bench, uint32_t bframes)
{
    auto video = rec::MakeVideoSource(rec::VideoCodec::H264, 1920, 1080, 50, 4000, 1000, bframes);
    if (!video)
        return false;
    rec::RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = kFrames;
    const rec::Recording recording = rec::WriteRecording(plan, *video);
    if (!rec::SaveFile(bench.path, recording.bytes) || recording.frames.size() != kFrames)
        return false;
    if (Tavlo_MP4Play_OpenFile(bench.port, bench.path.c_str()) != 1 ||
        Tavlo_MP4Play_SetDecCallBack(bench.port, &NoDecodeCallback) != 1)
        return false;
    PlayerPort& port = g_PlayerPorts[bench.port];
    uint32_t behind = 0; // the first frame the step left unread
    {
        StepRun step(port);
        StepBack(step.run);
        if (!StepReachedTarget(port))
            return false;
        const uint32_t at = port.m_MP4File.VideoPosition();
        while (behind < kFrames && recording.frames[behind].offset < at)
            ++behind;
    }
    const auto payload = [&](uint32_t i) {
        const rec::WrittenFrame& f = recording.frames[i];
        const auto from = recording.bytes.begin() + long(f.offset + sizeof(FrameHeader));
        return std::vector<uint8_t>(from, from + long(f.header.dataLen));
    };
    for (uint32_t i = kFirstRead; i < behind; ++i)
        bench.stepUnits.push_back(payload(i));
    for (uint32_t i = kFirstRead; i <= kTarget; ++i)
        bench.targetUnits.push_back(payload(i));
    return true;
}

void BM_StepBack(benchmark::State& state)
{
    Bench& bench = g_bench[IndexOf(state.range(0))];
    PlayerPort& port = g_PlayerPorts[bench.port];
    StepRun step(port);
    double cpu = 0;
    for (auto _ : state) {
        const double t0 = ProcessCpuSeconds();
        StepBack(step.run);
        cpu += ProcessCpuSeconds() - t0;
        if (!StepReachedTarget(port)) {
            state.SkipWithError("the step did not reach its target");
            break;
        }
    }
    const double perStep = cpu / double(state.iterations());
    KeepLeast(bench.stepCpu, perStep);
    state.counters["process_cpu_ms"] = perStep * 1e3;
    state.counters["frames_decoded"] = double(bench.stepUnits.size());
}

// libavcodec with one thread on the units, from a flushed decoder, drained at the end.
void DecodeWithLibavcodec(benchmark::State& state, const Units& units, double& least)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    if (ctx != nullptr)
        ctx->thread_count = 1;
    if (ctx == nullptr || packet == nullptr || picture == nullptr ||
        avcodec_open2(ctx, codec, nullptr) < 0) {
        state.SkipWithError("libavcodec has no H.264 decoder");
    } else {
        double cpu = 0;
        int64_t pictures = 0;
        for (auto _ : state) {
            const double t0 = ProcessCpuSeconds();
            avcodec_flush_buffers(ctx);
            for (const std::vector<uint8_t>& unit : units) {
                av_packet_unref(packet);
                if (av_new_packet(packet, int(unit.size())) < 0)
                    break;
                std::copy(unit.begin(), unit.end(), packet->data);
                if (avcodec_send_packet(ctx, packet) == 0)
                    while (avcodec_receive_frame(ctx, picture) == 0)
                        ++pictures;
            }
            // The decoder's delay: what it still holds comes out at the end of the run.
            avcodec_send_packet(ctx, nullptr);
            while (avcodec_receive_frame(ctx, picture) == 0)
                ++pictures;
            cpu += ProcessCpuSeconds() - t0;
        }
        const double perRun = cpu / double(state.iterations());
        KeepLeast(least, perRun);
        state.counters["process_cpu_ms"] = perRun * 1e3;
        state.counters["pictures"] = double(pictures) / double(state.iterations());
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
}

void BM_LibavcodecOneThread(benchmark::State& state)
{
    Bench& bench = g_bench[IndexOf(state.range(0))];
    DecodeWithLibavcodec(state, bench.stepUnits, bench.libavCpu);
}

void BM_LibavcodecToTheTarget(benchmark::State& state)
{
    Bench& bench = g_bench[IndexOf(state.range(0))];
    DecodeWithLibavcodec(state, bench.targetUnits, bench.targetCpu);
}

} // namespace

BENCHMARK(BM_StepBack)->Arg(0)->Arg(2)->ArgName("bframes")->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_LibavcodecOneThread)->Arg(0)->Arg(2)->ArgName("bframes")
    ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_LibavcodecToTheTarget)->Arg(2)->ArgName("bframes")->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->MinTime(1.0)->Repetitions(5);

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_NULL);
    LibraryLoad();
    bool ready = true;
    for (int i = 0; i < kRecordings; ++i) {
        g_bench[i].port = uint32_t(i);
        g_bench[i].path = "/tmp/bench_steps_" + std::to_string(::getpid()) + "_" +
                          std::to_string(kBFrames[i]) + ".rec";
        ready = ready && Prepare(g_bench[i], kBFrames[i]);
    }
    if (ready)
        benchmark::RunSpecifiedBenchmarks();
    else
        std::fprintf(stderr, "bench_steps: cannot write or open the recordings\n");
    for (const Bench& bench : g_bench) {
        Tavlo_MP4Play_CloseFile(bench.port);
        std::remove(bench.path.c_str());
    }
    for (int i = 0; i < kRecordings; ++i) {
        const Bench& bench = g_bench[i];
        if (bench.stepCpu > 0 && bench.libavCpu > 0)
            std::printf("%u B-frames: step back over libavcodec with one thread on the same %zu "
                        "frames (process CPU time): %.3f\n",
                        kBFrames[i], bench.stepUnits.size(), bench.stepCpu / bench.libavCpu);
        if (bench.stepCpu > 0 && bench.targetCpu > 0)
            std::printf("%u B-frames: step back over libavcodec on the %zu frames up to the "
                        "target: %.3f\n",
                        kBFrames[i], bench.targetUnits.size(), bench.stepCpu / bench.targetCpu);
    }
    benchmark::Shutdown();
    return ready ? 0 : 1;
}
