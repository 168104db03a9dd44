// One step back on a 1920 x 1080 H.264 recording with a key frame every 50 frames, the
// worst case: from frame 100 back to 99, the step reads from key frame 50 and decodes 49
// frames unseen before it hands 99 over. Beside it, in the same run, libavcodec decodes
// the same 50 access units with one thread, as `ffmpeg -threads 1` would.
//
//   bench_steps [benchmark flags]
//
// BM_StepBack: the play thread's step (the reader moved to the key frame as the play
//   loop moves it, then StepBackStep), in decode-callback mode so that the picture goes
//   to a DecCallBack instead of a window. BM_LibavcodecOneThread: the 50 frames through
//   avcodec_send_packet and avcodec_receive_frame. Both report the process's CPU time per
//   step. The repetitions of the two are interleaved, so that both see the same load of
//   a shared machine; the last line gives the least of the step's CPU times over the
//   least of libavcodec's.

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "RecWriter.h"
#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"
#include "VideoSource.h"
#include "ports/Lifecycle.h"
#include "ports/PlayThread.h"
#include "ports/PlayerPort.h"
#include "ports/Steps.h"

namespace {

using namespace tavlo;

constexpr uint32_t kPort = 0;
constexpr uint32_t kFrames = 101;   // key frames at 0, 50 and 100
constexpr uint32_t kFirstRead = 50; // the key frame the step starts from
constexpr uint32_t kTarget = 99;    // the frame before 100
constexpr uint32_t kSeekByFrame = 1;

std::vector<std::vector<uint8_t>> g_units; // frames kFirstRead .. kTarget, as recorded
double g_stepCpu = 0;  // the least over the repetitions
double g_libavCpu = 0;

void KeepLeast(double& least, double value)
{
    if (least == 0 || value < least)
        least = value;
}

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void TAVLO_CALL NoDecodeCallback(int32_t, uint8_t*, int32_t, FrameInfo*, uint8_t*, uint8_t*) {}

// Writes the recording, opens it on the port and keeps the payloads the step decodes.
bool Prepare(const std::string& path)
{
    auto video = rec::MakeVideoSource(rec::VideoCodec::H264, 1920, 1080, 50);
    if (!video)
        return false;
    rec::RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = kFrames;
    const rec::Recording recording = rec::WriteRecording(plan, *video);
    if (!rec::SaveFile(path, recording.bytes) || recording.frames.size() != kFrames)
        return false;
    for (uint32_t i = kFirstRead; i <= kTarget; ++i) {
        const rec::WrittenFrame& f = recording.frames[i];
        const auto at = recording.bytes.begin() + long(f.offset + sizeof(FrameHeader));
        g_units.emplace_back(at, at + long(f.header.dataLen));
    }
    TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_NULL);
    LibraryLoad();
    return Tavlo_MP4Play_OpenFile(kPort, path.c_str()) == 1 &&
           Tavlo_MP4Play_SetDecCallBack(kPort, &NoDecodeCallback) == 1;
}

void BM_StepBack(benchmark::State& state)
{
    PlayerPort& port = g_PlayerPorts[kPort];
    PortPlay& play = port.m_Play;
    const PayloadBlock frame = AllocPayload(kMaxVideoPayload);
    play.m_bStopPlay = 0;
    const RunStop stop(play.m_bStopPlay, std::make_shared<StopSignal>());
    port.m_VideoDecoder.CreateInstance();
    PlayRun run(port, stop, frame.get());
    double cpu = 0;
    for (auto _ : state) {
        const double t0 = ProcessCpuSeconds();
        play.m_nTargetFrame = kTarget;
        play.m_bReqOneByOneBack = 1;
        port.m_MP4File.Seek(kTarget, kSeekByFrame);
        StepBackStep(run);
        cpu += ProcessCpuSeconds() - t0;
        if (play.m_nLastFrameNum.load() - port.m_MP4File.FirstHeader().frameNum != kTarget) {
            state.SkipWithError("the step did not reach its target");
            break;
        }
    }
    port.m_VideoDecoder.DestroyInstance();
    play.m_bStopPlay = 1;
    const double perStep = cpu / double(state.iterations());
    KeepLeast(g_stepCpu, perStep);
    state.counters["process_cpu_ms"] = perStep * 1e3;
    state.counters["frames_decoded"] = double(kTarget - kFirstRead + 1);
}

void BM_LibavcodecOneThread(benchmark::State& state)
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
            for (const std::vector<uint8_t>& unit : g_units) {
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
        KeepLeast(g_libavCpu, perRun);
        state.counters["process_cpu_ms"] = perRun * 1e3;
        state.counters["pictures"] = double(pictures) / double(state.iterations());
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
}

} // namespace

BENCHMARK(BM_StepBack)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(1.0)
    ->Repetitions(5);
BENCHMARK(BM_LibavcodecOneThread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()
    ->MinTime(1.0)->Repetitions(5);

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    const std::string path = "/tmp/bench_steps_" + std::to_string(::getpid()) + ".rec";
    if (!Prepare(path)) {
        std::fprintf(stderr, "bench_steps: cannot write or open the recording\n");
        std::remove(path.c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    Tavlo_MP4Play_CloseFile(kPort);
    std::remove(path.c_str());
    if (g_stepCpu > 0 && g_libavCpu > 0)
        std::printf("step back over libavcodec with one thread (process CPU time): %.3f\n",
                    g_stepCpu / g_libavCpu);
    benchmark::Shutdown();
    return 0;
}
