// tavlo_recwriter_cli: writes one recording (or stream bytes) to a file.
// `tavlo_recwriter_cli --help` lists the options.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RecWriter.h"

using namespace tavlo::rec;

namespace {

constexpr const char* kProgram = "tavlo_recwriter_cli";
// Status for a command line that cannot be used. main returns 1 instead when the video source
// cannot be made or the file cannot be written, so a script can tell the two cases apart.
constexpr int kUsageError = 2;

// Everything the options set; the defaults are those the usage text states.
struct CliState {
    // Handed to WriteRecording as a whole, while the members below go to MakeVideoSource.
    RecordingPlan plan;
    VideoCodec codec = VideoCodec::H264;
    uint32_t width = 352;
    uint32_t height = 288;
    uint32_t keyInterval = 25;
    uint32_t keyBytes = 4000;
    uint32_t deltaBytes = 1000;
    uint32_t bframes = 0;
};

bool ParseU32(const char* s, uint32_t& out)
{
    char* end = nullptr;
    // Base 0 lets the prefix choose the base: 25 is decimal, 0x10 is 16 and 010 is 8. On overflow
    // strtoull returns its largest value, which the range test below refuses.
    const unsigned long long v = std::strtoull(s, &end, 0);
    // end == s catches text without a number, the empty string included, and *end catches a tail
    // such as the x in 25x. On failure out keeps its old value.
    if (end == s || *end != '\0' || *s == '-' || v > 0xFFFFFFFFull)
        return false;
    out = uint32_t(v);
    return true;
}

bool ParseU8(const char* s, uint8_t& out)
{
    uint32_t v = 0;
    // Parsing into 32 bits first makes 256 a refusal; a direct cast would turn it into 0.
    if (!ParseU32(s, v) || v > 255)
        return false;
    out = uint8_t(v);
    return true;
}

bool ParsePair(const char* s, char sep, uint32_t& a, uint32_t& b)
{
    // The split is at the first separator and both halves must parse to their end, so 1:2:3 fails
    // on the rest 2:3. When only the second half is bad, a has already been overwritten.
    const char* mid = std::strchr(s, sep);
    if (mid == nullptr)
        return false;
    return ParseU32(std::string(s, mid).c_str(), a) && ParseU32(mid + 1, b);
}

bool ParseCodecs(const char* s, std::vector<uint8_t>& out)
{
    std::string list(s);
    size_t at = 0;
    // The test is <= so that a trailing comma still yields one more, empty item: for "1," the
    // comma is at 1, at becomes 2, which equals the size, and ParseU8 refuses the empty text.
    while (at <= list.size()) {
        const size_t comma = list.find(',', at);
        const std::string item = list.substr(at, comma == std::string::npos ? std::string::npos
                                                                              : comma - at);
        uint8_t v = 0;
        if (!ParseU8(item.c_str(), v))
            return false;
        // Values are appended to what is already there, so --audio 1 --audio 8 gives the same list
        // as --audio 1,8.
        out.push_back(v);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return true;
}

// Turns an option's value into one damage entry and appends it, so a repeated option adds entries
// in command-line order. With pair false, b stays 0: --no-start-code 3 becomes {NoStartCode, 3,
// 0}.
bool AddDamage(CliState& s, DamageKind kind, const char* v, bool pair)
{
    uint32_t a = 0, b = 0;
    const bool ok = pair ? ParsePair(v, ':', a, b) : ParseU32(v, a);
    if (!ok)
        return false;
    // A cut belongs to no frame, so its single number is a byte count and goes into the last
    // member: --cut 10 becomes {CutEnd, 0, 10}.
    if (kind == DamageKind::CutEnd)
        s.plan.damage.push_back({kind, 0, a});
    else
        s.plan.damage.push_back({kind, a, b});
    return true;
}

// One command-line option: its value's placeholder (null for a switch), what it does,
// and how it applies its value.
struct Option {
    const char* name;
    const char* value;
    const char* help;
    bool (*apply)(CliState&, const char*);
};

// Both the parser in main and PrintUsage run off this table, so a new option needs only an entry
// here. A null value makes main leave the next argument alone and pass null to apply. The lambdas
// must stay without captures, or they no longer convert to the plain function pointer in Option.
const Option kOptions[] = {
    {"--kind", "N", "stream kind in the head: 1 video, 2 audio, 3 both (3)",
     [](CliState& s, const char* v) { return ParseU32(v, s.plan.streamKind); }},
    {"--stream", nullptr, "stream bytes: frames without the head",
     [](CliState& s, const char*) {
         s.plan.withHead = false;
         return true;
     }},
    {"--video", "NAME", "h264, h265, or pattern (sized payloads, not decodable) (h264)",
     [](CliState& s, const char* v) { return ParseVideoCodec(v, s.codec); }},
    {"--frames", "N", "video frames; 0 for none (50)",
     [](CliState& s, const char* v) { return ParseU32(v, s.plan.videoFrames); }},
    {"--key-interval", "N", "a key frame every N video frames (25)",
     [](CliState& s, const char* v) { return ParseU32(v, s.keyInterval); }},
    {"--bframes", "N", "B-frames between reference pictures, h264 and h265 only (0)",
     [](CliState& s, const char* v) { return ParseU32(v, s.bframes) && s.bframes <= kMaxBFrames; }},
    {"--size", "WxH", "picture width and height (352x288)",
     [](CliState& s, const char* v) {
         // main narrows both numbers to uint16_t, where 65536 would become 0, so larger values
         // have to be refused here.
         return ParsePair(v, 'x', s.width, s.height) && s.width <= 0xFFFF && s.height <= 0xFFFF;
     }},
    {"--key-bytes", "N", "payload bytes of a pattern key frame (4000)",
     [](CliState& s, const char* v) { return ParseU32(v, s.keyBytes); }},
    {"--delta-bytes", "N", "payload bytes of a pattern non-key frame (1000)",
     [](CliState& s, const char* v) { return ParseU32(v, s.deltaBytes); }},
    {"--interval-us", "N", "microseconds between video frames (40000)",
     [](CliState& s, const char* v) { return ParseU32(v, s.plan.frameIntervalUs); }},
    {"--start-sec", "N", "time of the first frame, in seconds (1000)",
     [](CliState& s, const char* v) { return ParseU32(v, s.plan.startSec); }},
    {"--first-num", "N", "number of the first video frame (0)",
     [](CliState& s, const char* v) { return ParseU32(v, s.plan.firstFrameNum); }},
    {"--stamp-type", "N", "stamp type of every frame header; 8: intervals from pts90k (8)",
     [](CliState& s, const char* v) { return ParseU8(v, s.plan.stampType); }},
    {"--audio", "C1,C2,...", "audio frames cycling through these codec values: 1, 2 G.711,"
                             " 4 G.726, 8 DVI4, 9 PCM, 10, 11 with a voice frame header (none)",
     [](CliState& s, const char* v) { return ParseCodecs(v, s.plan.audioCodecs); }},
    {"--audio-interval-us", "N", "microseconds between audio frames (40000)",
     [](CliState& s, const char* v) { return ParseU32(v, s.plan.audioIntervalUs); }},
    {"--audio-frames", "N", "audio frames when there is no video (0)",
     [](CliState& s, const char* v) { return ParseU32(v, s.plan.audioFrames); }},
    {"--lead", "N", "garbage bytes in front of everything (0)",
     [](CliState& s, const char* v) { return ParseU32(v, s.plan.leadBytes); }},
    {"--garbage", "FRAME:BYTES", "garbage bytes in front of a frame (frames in output order)",
     [](CliState& s, const char* v) { return AddDamage(s, DamageKind::Garbage, v, true); }},
    {"--no-start-code", "FRAME", "the frame's header lacks its start code",
     [](CliState& s, const char* v) { return AddDamage(s, DamageKind::NoStartCode, v, false); }},
    {"--wrong-length", "FRAME:LEN", "the frame's header announces LEN payload bytes",
     [](CliState& s, const char* v) { return AddDamage(s, DamageKind::WrongLength, v, true); }},
    {"--oversize", "FRAME:LEN", "the frame's payload is LEN bytes long",
     [](CliState& s, const char* v) { return AddDamage(s, DamageKind::Oversize, v, true); }},
    {"--cut", "N", "the last N bytes of the output are cut off",
     [](CliState& s, const char* v) { return AddDamage(s, DamageKind::CutEnd, v, false); }},
};

// Only the full name matches; --frames=10 is therefore unknown, as the value has to be the next
// argument. The result points into the static table and stays valid for the whole run.
const Option* FindOption(const std::string& name)
{
    for (const Option& o : kOptions)
        if (name == o.name)
            return &o;
    return nullptr;
}

void PrintUsage()
{
    std::printf("usage: %s OUT [options]\n"
                "Writes a recording (a head, then video and audio frames) to the file OUT,\n"
                "or stream bytes with --stream. Defaults in parentheses.\n\n"
                "options:\n",
                kProgram);
    for (const Option& o : kOptions) {
        const std::string left = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
        std::printf("  %-26s %s\n", left.c_str(), o.help);
    }
    std::printf("  %-26s %s\n", "-h, --help", "this text");
}

int UsageError(const std::string& what)
{
    std::fprintf(stderr, "%s: %s (see %s --help)\n", kProgram, what.c_str(), kProgram);
    return kUsageError;
}

} // namespace

int main(int argc, char** argv)
{
    CliState state;
    std::string outPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Acts as soon as it is reached: a mistake earlier on the line is reported first, and
        // anything after it is not looked at.
        if (arg == "--help" || arg == "-h") {
            PrintUsage();
            return 0;
        }
        // A single character, even a lone dash, counts as the output path. It may stand before,
        // between or after the options.
        if (arg.size() < 2 || arg[0] != '-') {
            if (!outPath.empty())
                return UsageError("more than one output file: " + outPath + ", " + arg);
            outPath = arg;
            continue;
        }
        const Option* option = FindOption(arg);
        if (option == nullptr)
            return UsageError("unknown option " + arg);
        const char* value = nullptr;
        if (option->value != nullptr) {
            if (i + 1 >= argc)
                return UsageError(arg + " needs a value (" + option->value + ")");
            // Taken whatever it looks like, so --cut -5 hands "-5" to ParseU32, which refuses it.
            // The increment keeps the loop from reading the value as an argument of its own.
            value = argv[++i];
        }
        // value is null for a switch, and a std::string must not be built from null, hence the
        // test in the message.
        if (!option->apply(state, value))
            return UsageError("bad value for " + arg + ": " + (value ? value : ""));
    }
    if (outPath.empty())
        return UsageError("no output file given");

    // Checked after the loop so that the order of --bframes and --video does not matter.
    // MakeVideoSource returns null for this pair too, but the message would then speak of the
    // codec.
    if (state.bframes != 0 && state.codec == VideoCodec::Pattern)
        return UsageError("--bframes needs --video h264 or h265");
    // The source is made even with --frames 0, because WriteRecording takes it by reference.
    std::unique_ptr<VideoSource> video =
        MakeVideoSource(state.codec, uint16_t(state.width), uint16_t(state.height),
                        state.keyInterval, state.keyBytes, state.deltaBytes, state.bframes);
    if (!video) {
        std::fprintf(stderr, "%s: video codec not available\n", kProgram);
        return 1;
    }
    // The whole output is built in memory before SaveFile is called, so a failure up to here
    // leaves the file at outPath alone.
    const Recording rec = WriteRecording(state.plan, *video);
    if (!SaveFile(outPath, rec.bytes)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, outPath.c_str());
        return 1;
    }
    return 0;
}
