// Writes the seed corpus of fuzz_codec: short synthetic streams of both codecs
// in the fuzzer's framing.
//
//   codec_seedgen DIRECTORY

#include <cstdio>
#include <fstream>
#include <string>

#include "FuzzFrames.h"
#include "VideoEncoder.h"

using namespace tavlo;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: codec_seedgen DIRECTORY\n");
        return 2;
    }
    // One synthetic stream per entry; bframes comes last with a default, so entries without
    // B-frames can leave it out.
    struct Seed {
        const char* name;
        videoenc::Codec codec;
        int w, h, frames, gop, slices;
        uint8_t flags;
        int bframes = 0;
    };
    // The set varies codec, picture size, slice count and B-frames, and mixes both settings of the
    // flag that makes the fuzz target replace its decoder after a failed frame.
    const Seed seeds[] = {
        {"h264_64x48", videoenc::Codec::H264, 64, 48, 5, 3, 1, codec::fuzz::kRecreateOnFailure},
        {"h264_96x64_slices", videoenc::Codec::H264, 96, 64, 4, 2, 2, 0},
        {"h264_64x48_bframes", videoenc::Codec::H264, 64, 48, 8, 4, 1,
         codec::fuzz::kRecreateOnFailure, 2},
        {"h265_64x48", videoenc::Codec::H265, 64, 48, 5, 3, 1, codec::fuzz::kRecreateOnFailure},
        {"h265_32x32", videoenc::Codec::H265, 32, 32, 3, 2, 1, 0},
        {"h265_64x48_bframes", videoenc::Codec::H265, 64, 48, 8, 4, 1, 0, 2},
    };
    for (const Seed& s : seeds) {
        const auto frames = videoenc::EncodeSynthetic(s.codec, s.w, s.h, s.frames, s.gop, 25,
                                                      s.slices, videoenc::Chroma::k420, s.bframes);
        // An empty result counts as failure and ends the run; seeds written before it stay on
        // disk.
        if (frames.empty()) {
            std::fprintf(stderr, "codec_seedgen: cannot encode %s\n", s.name);
            return 1;
        }
        // The flags byte must come first, since SplitFrames starts at offset 1. AppendFrame then
        // puts a two-byte length before each payload: 300 bytes give 0x2C, 0x01.
        std::vector<uint8_t> input{s.flags};
        for (const auto& f : frames)
            codec::fuzz::AppendFrame(input, f.data);
        std::ofstream out(std::string(argv[1]) + "/" + s.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        // A failed open also shows up here, because the stream stays in its failed state through
        // the write.
        if (!out) {
            std::fprintf(stderr, "codec_seedgen: cannot write %s\n", s.name);
            return 1;
        }
    }
    return 0;
}
