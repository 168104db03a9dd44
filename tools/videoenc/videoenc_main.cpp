// videoenc: writes the synthetic scene as an H.264 or H.265 Annex B stream, and
// optionally the size of every access unit (one decimal number per line), with
// B-frames on request (access units in decode order).
//
//   videoenc [--bframes N] h264|h265 WIDTHxHEIGHT FRAMES GOP FPS SLICES STREAM [SIZES]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "VideoEncoder.h"

using namespace tavlo::videoenc;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: videoenc [--bframes N] h264|h265 WIDTHxHEIGHT FRAMES GOP FPS SLICES STREAM "
                 "[SIZES]\n");
    return 2;
}

// Accepts only a whole decimal number from 0 to 1000000. An empty string fails on its first
// character, "25x" on the text left at end, and a number too long for strtol comes back as
// LONG_MAX, which the upper bound refuses. out is untouched on failure. Since "-1" is refused too,
// --bframes cannot ask for kEncoderBFrames.
bool ParseInt(const char* s, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < 0 || v > 1000000)
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int bframes = 0;
    if (argc > 2 && !std::strcmp(argv[1], "--bframes")) {
        if (!ParseInt(argv[2], bframes))
            return Usage();
        // Stepping over the option and its value lets the positional arguments keep the same
        // indexes with or without it.
        argv += 2;
        argc -= 2;
    }
    if (argc != 8 && argc != 9)
        return Usage();
    Codec codec;
    if (!std::strcmp(argv[1], "h264"))
        codec = Codec::H264;
    else if (!std::strcmp(argv[1], "h265"))
        codec = Codec::H265;
    else
        return Usage();
    int width = 0, height = 0, frames = 0, gop = 0, fps = 0, slices = 0;
    const std::string size = argv[2];
    const size_t x = size.find('x');
    // The split is at the first x, so "352x288x1" is refused: its second part has text after the
    // number.
    if (x == std::string::npos || !ParseInt(size.substr(0, x).c_str(), width) ||
        !ParseInt(size.substr(x + 1).c_str(), height) || !ParseInt(argv[3], frames) ||
        !ParseInt(argv[4], gop) || !ParseInt(argv[5], fps) || !ParseInt(argv[6], slices))
        return Usage();

    // Ranges such as even sizes or the slice limit are left to the encoder. It is opened before
    // the files, so refused settings don't truncate an existing output.
    VideoEncoder enc(codec, width, height, gop, fps, slices, Chroma::k420, bframes);
    if (!enc.Ok()) {
        std::fprintf(stderr, "videoenc: %s\n", enc.Error().c_str());
        return 1;
    }
    std::ofstream stream(argv[7], std::ios::binary);
    std::ofstream sizes;
    if (argc == 9)
        sizes.open(argv[8]);
    if (!stream || (argc == 9 && !sizes)) {
        std::fprintf(stderr, "videoenc: cannot write the output\n");
        return 1;
    }
    EncodedFrame f;
    // Receive returns false both when nothing is ready and on failure; only Error() tells the two
    // apart.
    const auto write = [&] {
        while (enc.Receive(f)) {
            stream.write(reinterpret_cast<const char*>(f.data.data()),
                         static_cast<std::streamsize>(f.data.size()));
            if (sizes.is_open())
                sizes << f.data.size() << '\n';
        }
        return enc.Error().empty();
    };
    for (int i = 0; i < frames; ++i) {
        if (!enc.Send(SyntheticPicture(width, height, i)) || !write()) {
            std::fprintf(stderr, "videoenc: frame %d: %s\n", i, enc.Error().c_str());
            return 1;
        }
    }
    // Pictures held back for B-frames come out only after Flush, so the drain runs once more.
    if (!enc.Flush() || !write()) {
        std::fprintf(stderr, "videoenc: %s\n", enc.Error().c_str());
        return 1;
    }
    // Closing writes out what is still buffered, so a full disk may show only here. Closing a
    // sizes stream that was never opened sets its fail bit, hence the argc test below.
    stream.close();
    sizes.close();
    if (!stream || (argc == 9 && !sizes)) {
        std::fprintf(stderr, "videoenc: write failed\n");
        return 1;
    }
    return 0;
}
