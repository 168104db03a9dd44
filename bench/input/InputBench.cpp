// Throughput of the stream cutter beside memcpy of the same bytes, and opening and
// indexing a large recording beside its references in the same run: reading the same
// file once, the plain index walk of one read per header (what the reader's walk
// was), and one small read per video frame alone (the least that any walk making a
// read call per run of headers can take).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BuiltIndex.h"
#include "PlainIndexWalk.h"
#include "RecWriter.h"
#include "platform/file/File.h"
#include "input/Buffer.h"
#include "input/MP4File.h"

namespace {

using namespace tavlo;

constexpr size_t kRun = 64 * 1024;
constexpr uint32_t kFrameBytes = 100 * 1000;

// About 16 MB of stream: 100 KB video frames.
const std::vector<uint8_t>& StreamBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        rec::RecordingPlan plan;
        plan.withHead = false;
        plan.videoFrames = 160;
        rec::PatternVideoSource video(1280, 720, 25, kFrameBytes, kFrameBytes);
        return rec::WriteRecording(plan, video).bytes;
    }();
    return bytes;
}

void SetBytes(benchmark::State& state, size_t perIteration)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(perIteration));
}

// The cutter alone: runs of 64 KiB, the queue emptied without copying out.
void BM_Cutter(benchmark::State& state)
{
    const auto& bytes = StreamBytes();
    auto buf = std::make_unique<CBuffer>();
    buf->Open();
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += kRun) {
            const size_t n = std::min(kRun, bytes.size() - at);
            if (buf->InputData(bytes.data() + at, uint32_t(n)) != 1)
                state.SkipWithError("run refused");
            buf->ClearVideo();
        }
    }
    SetBytes(state, bytes.size());
}
BENCHMARK(BM_Cutter)->Unit(benchmark::kMillisecond);

// The cutter with the play thread's taker copying every frame out.
void BM_CutterAndTaker(benchmark::State& state)
{
    const auto& bytes = StreamBytes();
    auto buf = std::make_unique<CBuffer>();
    std::vector<uint8_t> out(kMaxVideoPayload);
    buf->Open();
    FrameHeader h;
    uint32_t len;
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += kRun) {
            const size_t n = std::min(kRun, bytes.size() - at);
            if (buf->InputData(bytes.data() + at, uint32_t(n)) != 1)
                state.SkipWithError("run refused");
            while (buf->VideoFrameCount() > 0)
                buf->GetVideoFrame(&h, nullptr, out.data(), &len, nullptr);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state, bytes.size());
}
BENCHMARK(BM_CutterAndTaker)->Unit(benchmark::kMillisecond);

// memcpy of the same runs: into a buffer of the stream's size, and into a 1 MiB
// ring that stays in the cache as the cutter's reused payload blocks do.
void BM_Memcpy(benchmark::State& state)
{
    const auto& bytes = StreamBytes();
    const size_t ring = size_t(state.range(0));
    std::vector<uint8_t> dst(ring != 0 ? ring : bytes.size());
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += kRun) {
            const size_t n = std::min(kRun, bytes.size() - at);
            std::memcpy(dst.data() + at % dst.size(), bytes.data() + at, n);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, bytes.size());
}
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// A 256 MiB recording of video and audio, written once per frame size.
class LargeRecording {
public:
    explicit LargeRecording(uint32_t frameBytes)
    {
        m_path = (std::filesystem::temp_directory_path() /
                  ("tavlo-bench-" + std::to_string(::getpid()) + "-" +
                   std::to_string(frameBytes) + ".rec"))
                     .string();
        rec::RecordingPlan plan;
        plan.streamKind = 3;
        plan.audioCodecs = {1};
        const uint64_t perFrame = 36 + frameBytes + 36 + 320;
        plan.videoFrames = uint32_t((256ull << 20) / perFrame);
        rec::PatternVideoSource video(1280, 720, 25, frameBytes, frameBytes);
        const rec::Recording rec = rec::WriteRecording(plan, video);
        m_size = rec.bytes.size();
        for (const rec::WrittenFrame& f : rec.frames) {
            if (IsAudioFrame(f.header))
                continue;
            if (m_videoOffsets.empty())
                m_first = f;
            m_videoOffsets.push_back(f.offset);
        }
        rec::SaveFile(m_path, rec.bytes);
    }
    ~LargeRecording() { std::filesystem::remove(m_path); }
    const std::string& Path() const { return m_path; }
    size_t Size() const { return m_size; }
    const std::vector<uint32_t>& VideoOffsets() const { return m_videoOffsets; }
    const rec::WrittenFrame& FirstFrame() const { return m_first; }

private:
    std::string m_path;
    size_t m_size = 0;
    std::vector<uint32_t> m_videoOffsets;
    rec::WrittenFrame m_first;
};

LargeRecording& Recording(uint32_t frameBytes)
{
    static std::unique_ptr<LargeRecording> large100k, large20k;
    auto& slot = frameBytes == kFrameBytes ? large100k : large20k;
    if (!slot)
        slot = std::make_unique<LargeRecording>(frameBytes);
    return *slot;
}

void BM_OpenAndIndex(benchmark::State& state)
{
    const LargeRecording& rec = Recording(uint32_t(state.range(0)));
    auto file = std::make_unique<CMP4File>();
    for (auto _ : state) {
        if (!file->Open(rec.Path().c_str(), 0))
            state.SkipWithError("open failed");
        file->Close();
    }
    // The key frames of the index that the open builds, counted outside the timing.
    state.counters["keyframes"] = double(tavlo::test::BuildIndex(rec.Path()).index->Count());
    SetBytes(state, rec.Size());
}
BENCHMARK(BM_OpenAndIndex)->Arg(kFrameBytes)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ReadFileOnce(benchmark::State& state)
{
    const LargeRecording& rec = Recording(uint32_t(state.range(0)));
    std::vector<uint8_t> block(1 << 20);
    for (auto _ : state) {
        platform::File file;
        if (!file.Open(rec.Path().c_str()))
            state.SkipWithError("open failed");
        while (file.Read(block.data(), uint32_t(block.size())) > 0)
            benchmark::DoNotOptimize(block.data());
    }
    SetBytes(state, rec.Size());
}
BENCHMARK(BM_ReadFileOnce)->Arg(kFrameBytes)->Arg(20000)->Unit(benchmark::kMillisecond);

// The walk of one 36-byte read per header, from the first (key) frame.
void BM_PlainIndexWalk(benchmark::State& state)
{
    const LargeRecording& rec = Recording(uint32_t(state.range(0)));
    for (auto _ : state) {
        const std::vector<FramePos> index = tavlo::test::PlainIndexWalk(
            rec.Path(), rec.FirstFrame().offset, rec.FirstFrame().header);
        state.counters["keyframes"] = double(index.size());
    }
    SetBytes(state, rec.Size());
}
BENCHMARK(BM_PlainIndexWalk)->Arg(kFrameBytes)->Arg(20000)->Unit(benchmark::kMillisecond);

// One 512-byte read at each video frame's header, nothing parsed.
void BM_OneReadPerVideoFrame(benchmark::State& state)
{
    const LargeRecording& rec = Recording(uint32_t(state.range(0)));
    uint8_t bytes[512];
    for (auto _ : state) {
        platform::File file;
        if (!file.Open(rec.Path().c_str()))
            state.SkipWithError("open failed");
        for (uint32_t offset : rec.VideoOffsets()) {
            file.SetPosition(offset);
            benchmark::DoNotOptimize(file.Read(bytes, sizeof bytes));
        }
    }
    SetBytes(state, rec.Size());
}
BENCHMARK(BM_OneReadPerVideoFrame)->Arg(kFrameBytes)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
