// Writes one recording (or stream bytes) to a file. Usage:
//   tavlo_recwriter_cli OUT [--kind N] [--frames N] [--key-interval N] [--video pattern|h264|h265]
//     [--bframes N] [--size WxH] [--key-bytes N] [--delta-bytes N] [--interval-us N] [--start-sec N]
//     [--first-num N] [--stamp-type N] [--audio C1,C2,...] [--audio-interval-us N]
//     [--audio-frames N] [--lead N] [--stream] [--garbage FRAME:BYTES]
//     [--no-start-code FRAME] [--wrong-length FRAME:LEN] [--oversize FRAME:LEN] [--cut N]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RecWriter.h"

using namespace tavlo::rec;

namespace {

int Usage()
{
    // Printed when the output path is absent or the last option lacks its value; a value that does
    // not parse gets its own message in main.
    std::fprintf(stderr, "usage: tavlo_recwriter_cli OUT [options] (see the source's head)\n");
    return 2;
}

bool ParseU32(const char* s, uint32_t& out)
{
    char* end = nullptr;
    const unsigned long long v = std::strtoull(s, &end, 0);
    // Refuses text without digits, text after the number (12ab) and numbers over 32 bits. out is
    // written only on success.
    if (end == s || *end != '\0' || v > 0xFFFFFFFFull)
        return false;
    out = uint32_t(v);
    return true;
}

bool ParsePair(const char* s, char sep, uint32_t& a, uint32_t& b)
{
    const char* mid = std::strchr(s, sep);
    if (mid == nullptr)
        return false;
    // The copy ends the first half at the separator, because ParseU32 insists on reading up to the
    // terminator.
    return ParseU32(std::string(s, mid).c_str(), a) && ParseU32(mid + 1, b);
}

bool ParseCodecs(const char* s, std::vector<uint8_t>& out)
{
    std::string list(s);
    size_t at = 0;
    // Reaching at == size is allowed on purpose: in "8," it produces an empty last item, which
    // fails to parse, so a trailing comma is an error.
    while (at <= list.size()) {
        const size_t comma = list.find(',', at);
        const std::string item = list.substr(at, comma == std::string::npos ? std::string::npos
                                                                              : comma - at);
        uint32_t v = 0;
        // Tested before the cast below, which would otherwise turn 257 into codec 1.
        if (!ParseU32(item.c_str(), v) || v > 255)
            return false;
        out.push_back(uint8_t(v));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    // The first argument is the path whatever it looks like, so options are read from the second
    // one on.
    const std::string outPath = argv[1];
    RecordingPlan plan;
    VideoCodec codec = VideoCodec::H264;
    uint32_t width = 352, height = 288, keyInterval = 25, keyBytes = 4000, deltaBytes = 1000;
    uint32_t bframes = 0;

    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        // Looks ahead without moving on; the increment at the loop's end skips the value once it
        // has been used.
        const char* val = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = val != nullptr;
        uint32_t a = 0, b = 0;
        // The one option without a value. It has to come before the test for a missing value, so
        // that it can stand last, and continue bypasses the increment that would swallow the next
        // option.
        if (opt == "--stream") {
            plan.withHead = false;
            continue;
        } else if (!ok) {
            return Usage();
        } else if (opt == "--kind") {
            ok = ParseU32(val, plan.streamKind);
        } else if (opt == "--frames") {
            ok = ParseU32(val, plan.videoFrames);
        } else if (opt == "--key-interval") {
            ok = ParseU32(val, keyInterval);
        } else if (opt == "--video") {
            ok = ParseVideoCodec(val, codec);
        } else if (opt == "--bframes") {
            ok = ParseU32(val, bframes) && bframes <= kMaxBFrames;
        } else if (opt == "--size") {
            // Both sides are limited to 16 bits here because they are cast to uint16_t for
            // MakeVideoSource.
            ok = ParsePair(val, 'x', width, height) && width <= 0xFFFF && height <= 0xFFFF;
        } else if (opt == "--key-bytes") {
            ok = ParseU32(val, keyBytes);
        } else if (opt == "--delta-bytes") {
            ok = ParseU32(val, deltaBytes);
        } else if (opt == "--interval-us") {
            ok = ParseU32(val, plan.frameIntervalUs);
        } else if (opt == "--start-sec") {
            ok = ParseU32(val, plan.startSec);
        } else if (opt == "--first-num") {
            ok = ParseU32(val, plan.firstFrameNum);
        } else if (opt == "--stamp-type") {
            ok = ParseU32(val, a) && a <= 255;
            // Stored before ok is looked at; for 300 the cast leaves 44 in the plan, but the check
            // below then ends the program.
            plan.stampType = uint8_t(a);
        } else if (opt == "--audio") {
            ok = ParseCodecs(val, plan.audioCodecs);
        } else if (opt == "--audio-interval-us") {
            ok = ParseU32(val, plan.audioIntervalUs);
        } else if (opt == "--audio-frames") {
            ok = ParseU32(val, plan.audioFrames);
        } else if (opt == "--lead") {
            ok = ParseU32(val, plan.leadBytes);
        } else if (opt == "--garbage") {
            ok = ParsePair(val, ':', a, b);
            // Appended even when parsing failed, here and in the branches below. That has no
            // effect, since a false ok returns before the plan is used.
            plan.damage.push_back({DamageKind::Garbage, a, b});
        } else if (opt == "--no-start-code") {
            ok = ParseU32(val, a);
            plan.damage.push_back({DamageKind::NoStartCode, a, 0});
        } else if (opt == "--wrong-length") {
            ok = ParsePair(val, ':', a, b);
            plan.damage.push_back({DamageKind::WrongLength, a, b});
        } else if (opt == "--oversize") {
            ok = ParsePair(val, ':', a, b);
            plan.damage.push_back({DamageKind::Oversize, a, b});
        } else if (opt == "--cut") {
            ok = ParseU32(val, a);
            // The byte count goes into the last member, and the frame member stays 0 because a cut
            // applies to the end of the output.
            plan.damage.push_back({DamageKind::CutEnd, 0, a});
        } else {
            // An unknown name gets here only with another argument behind it; as the last argument
            // it has already led to the usage text.
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "tavlo_recwriter_cli: bad option %s\n", opt.c_str());
            return 2;
        }
        ++i;
    }

    // Waits until all options are read, so --bframes may come before --video.
    if (bframes != 0 && codec == VideoCodec::Pattern) {
        std::fprintf(stderr, "tavlo_recwriter_cli: --bframes needs --video h264 or h265\n");
        return 2;
    }
    std::unique_ptr<VideoSource> video = MakeVideoSource(
        codec, uint16_t(width), uint16_t(height), keyInterval, keyBytes, deltaBytes, bframes);
    if (!video) {
        std::fprintf(stderr, "tavlo_recwriter_cli: video codec not available\n");
        return 1;
    }
    // Needs a source even when no video frames are asked for, which is why a null one ends the
    // program above.
    const Recording rec = WriteRecording(plan, *video);
    if (!SaveFile(outPath, rec.bytes)) {
        std::fprintf(stderr, "tavlo_recwriter_cli: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}
