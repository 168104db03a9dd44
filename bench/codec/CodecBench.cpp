// Decoding speed of Mivo_Dec_Frame: one instance decodes a whole stream frame by
// frame, as a play thread does, and drains it at the end; also the process's CPU
// time per frame (every decoder thread counted).
//
//   bench_codec [--stream=FILE --sizes=FILE] [benchmark flags]
//
// The stream is an Annex B file and the sizes file gives each access unit's
// length (as videoenc writes them). Without them, a 1920 x 1080 H.264 stream of
// 500 frames is made in memory.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/video/CodecInstance.h"
#include "codecs/video/MivoDec.h"
#include "VideoEncoder.h"

namespace {

// Loads or encodes the whole stream into g_stream before the benchmark starts, so neither file
// reading nor encoding falls into the timings. main fills the frames, then decodes up to the first
// picture to learn its size, and only then runs the benchmark, which reads g_stream without
// changing it. Each iteration is one pass over the frames with a decoder of its own.
struct Stream {
    std::vector<std::vector<uint8_t>> frames;
    int width = 0;
    int height = 0;
};

Stream g_stream;

bool LoadStream(const std::string& streamPath, const std::string& sizesPath, Stream& out)
{
    std::ifstream s(streamPath, std::ios::binary);
    std::ifstream z(sizesPath);
    if (!s || !z)
        return false;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(s)),
                                     std::istreambuf_iterator<char>());
    size_t at = 0;
    size_t n = 0;
    while (z >> n) {
        // Lengths must be positive and stay inside the stream. With a 12-byte stream, sizes 5 and
        // 7 give frames at 0 and 5; with a 10-byte one the second is refused, as 5 + 7 > 10.
        if (n == 0 || at + n > bytes.size())
            return false;
        out.frames.emplace_back(bytes.begin() + std::ptrdiff_t(at),
                                bytes.begin() + std::ptrdiff_t(at + n));
        at += n;
    }
    // The sizes must use up the stream exactly. Text that is not a number ends the loop early, and
    // the bytes it leaves uncovered make the load fail here.
    return at == bytes.size() && !out.frames.empty();
}

void BM_DecodeStream(benchmark::State& state)
{
    const Stream& st = g_stream;
    int64_t frames = 0;
    int64_t pictures = 0;
    const std::clock_t cpuStart = std::clock(); // the process's CPU time, all threads
    for (auto _ : state) {
        void* dec = Mivo_Dec_Create(120, 80);
        DecOutput out;
        for (const auto& f : st.frames) {
            // A stream with B-frames gives no picture yet for its first frames.
            const int32_t rc = Mivo_Dec_Frame(dec, f.data(), static_cast<int32_t>(f.size()), 0, 0, &out);
            if (rc != MIVO_DEC_OK && rc != MIVO_DEC_NO_PICTURE_YET) {
                state.SkipWithError("a frame failed to decode");
                break;
            }
            pictures += rc == MIVO_DEC_OK ? 1 : 0;
            benchmark::DoNotOptimize(out.pY);
        }
        // The pictures still held at the end of the stream.
        while (Mivo_Dec_Drain(dec, &out) == MIVO_DEC_OK)
            ++pictures;
        Mivo_Dec_Destroy(dec);
        frames += static_cast<int64_t>(st.frames.size());
    }
    state.counters["pictures"] = static_cast<double>(pictures) / static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames),
                                               benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(st.frames.size());
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    state.counters["cpu_ms_per_frame"] = frames > 0 ? cpuMs / static_cast<double>(frames) : 0.0;
    state.counters["decoder_threads"] = tavlo::codec::DecoderThreadCount(st.width, st.height);
}

} // namespace

// Wall-clock time, because CPU time of the calling thread would leave out work done on decoder
// threads.
BENCHMARK(BM_DecodeStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    std::string streamPath, sizesPath;
    std::vector<char*> rest;
    // Starts at 0 so that the program name stays first in rest, where benchmark::Initialize
    // expects it.
    for (int i = 0; i < argc; ++i) {
        if (!std::strncmp(argv[i], "--stream=", 9))
            streamPath = argv[i] + 9;
        else if (!std::strncmp(argv[i], "--sizes=", 8))
            sizesPath = argv[i] + 8;
        else
            rest.push_back(argv[i]);
    }
    if (!streamPath.empty()) {
        if (!LoadStream(streamPath, sizesPath, g_stream)) {
            std::fprintf(stderr, "bench_codec: cannot read %s with %s\n", streamPath.c_str(),
                         sizesPath.c_str());
            return 1;
        }
    } else {
        for (auto& f : tavlo::videoenc::EncodeSynthetic(tavlo::videoenc::Codec::H264, 1920, 1080,
                                                        500, 50, 25, 8))
            g_stream.frames.push_back(std::move(f.data));
        if (g_stream.frames.empty()) {
            std::fprintf(stderr, "bench_codec: cannot encode the stream\n");
            return 1;
        }
    }
    // The picture size, from the stream's first picture.
    void* dec = Mivo_Dec_Create(120, 80);
    DecOutput out;
    for (const auto& f : g_stream.frames) {
        if (Mivo_Dec_Frame(dec, f.data(), static_cast<int32_t>(f.size()), 0, 0, &out) == 0) {
            g_stream.width = out.nWidth;
            g_stream.height = out.nHeight;
            break;
        }
    }
    Mivo_Dec_Destroy(dec);

    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
