/*
 * Builds everything a chaos run plays and tears it down again. MakeFixtures encodes recordings
 * once, then uses the same bytes in several forms: files in a temporary folder, streams rebased to
 * their first frame, replacement contents for one file, and single frames for the account. Bad
 * paths are added to the same file list as the good ones. ReplaceRecording changes one file while
 * the run goes on, and RemoveFixtures destroys the windows before it deletes the folder.
 * MakeFixtures has to succeed first, because the other two work from the paths and handles it
 * stores.
 */
#include "Fixtures.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "RecWriter.h"
#include "TavloPlatform.h"
#include "VideoSource.h"

namespace tavlo::chaos {

namespace {

constexpr uint16_t kWidth = 176;
constexpr uint16_t kHeight = 144;

// mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string,
// which then holds the real path. An empty result means that the folder could not be made.
std::string MakeTempDir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; used as it stands, it would put the folder directly under
    // the root.
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") +
                          "/tavlo_chaos_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

// Kind 1 gets no audio codecs; the other kinds get all eight listed.
rec::RecordingPlan Plan(uint32_t frames, uint32_t kind)
{
    rec::RecordingPlan plan;
    plan.streamKind = kind;
    plan.videoFrames = frames;
    if (kind != 1)
        plan.audioCodecs = {1, 2, 4, 8, 9, 10, 11, 7};
    return plan;
}

std::unique_ptr<rec::VideoSource> H264(uint32_t keyInterval, uint32_t bframes = 0)
{
    return rec::MakeVideoSource(rec::VideoCodec::H264, kWidth, kHeight, keyInterval, 4000, 1000,
                                bframes);
}

// Drops whatever lies before the first frame and shifts the offsets to match: frames at 40 and
// 1040 become 0 and 1000. A recording without frames gives a stream with a name and kind but no
// bytes.
StreamSource ToStream(const std::string& name, uint32_t kind, const rec::Recording& recording)
{
    StreamSource s;
    s.name = name;
    s.streamKind = kind;
    if (recording.frames.empty())
        return s;
    const uint32_t start = recording.frames.front().offset;
    s.bytes.assign(recording.bytes.begin() + start, recording.bytes.end());
    for (const rec::WrittenFrame& f : recording.frames)
        s.frameOffsets.push_back(f.offset - start);
    return s;
}

// The path joins the list only after the write succeeded, so files.back() is then the file just
// saved.
bool Save(Fixtures& fx, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = fx.dir + "/" + name;
    if (!rec::SaveFile(path, bytes))
        return false;
    fx.files.push_back(path);
    return true;
}

} // namespace

bool MakeFixtures(Fixtures& fx, std::string* why)
{
    fx.dir = MakeTempDir();
    if (fx.dir.empty()) {
        *why = "no temporary folder";
        return false;
    }
    auto goodVideo = H264(25);
    auto onlyVideo = H264(10);
    auto withB = H264(25, 2);
    auto countVideo = H264(10);
    // Tested before any recording is written, since the sources are dereferenced below. The folder
    // exists by now and fx.dir names it, so RemoveFixtures can still delete it.
    if (!goodVideo || !onlyVideo || !withB || !countVideo) {
        *why = "no H.264 encoder in this build";
        return false;
    }

    const rec::Recording good = rec::WriteRecording(Plan(200, 3), *goodVideo);
    const rec::Recording video = rec::WriteRecording(Plan(120, 1), *onlyVideo);
    const rec::Recording bframes = rec::WriteRecording(Plan(100, 3), *withB);

    rec::RecordingPlan damagedPlan = Plan(150, 3);
    damagedPlan.damage = {{rec::DamageKind::Garbage, 5, 700},
                          {rec::DamageKind::NoStartCode, 20},
                          {rec::DamageKind::WrongLength, 33, 90000},
                          {rec::DamageKind::Oversize, 47, 1100000},
                          {rec::DamageKind::WrongLength, 80, 3},
                          {rec::DamageKind::Garbage, 120, 5000}};
    auto damagedVideo = H264(25);
    const rec::Recording damaged = rec::WriteRecording(damagedPlan, *damagedVideo);

    rec::RecordingPlan cutPlan = Plan(150, 3);
    cutPlan.damage = {{rec::DamageKind::CutEnd, 0, 2500}};
    auto cutVideo = H264(25);
    const rec::Recording cut = rec::WriteRecording(cutPlan, *cutVideo);

    // No video frames are planned, but WriteRecording takes a source all the same, so a pattern
    // source fills the place without needing an encoder.
    rec::RecordingPlan audioPlan = Plan(0, 2);
    audioPlan.audioFrames = 300;
    rec::PatternVideoSource none(kWidth, kHeight, 1, 10, 10);
    const rec::Recording audio = rec::WriteRecording(audioPlan, none);

    // The chain stops at the first failed write. The tiny file is the first 4000 bytes of the good
    // recording, which therefore has to be at least that long, and at least 9000 for the
    // replacement below.
    bool saved = Save(fx, "good.rec", good.bytes) && Save(fx, "video.rec", video.bytes) &&
                 Save(fx, "bframes.rec", bframes.bytes) && Save(fx, "damaged.rec", damaged.bytes) &&
                 Save(fx, "cut.rec", cut.bytes) && Save(fx, "audio.rec", audio.bytes) &&
                 Save(fx, "tiny.rec", std::vector<uint8_t>(good.bytes.begin(),
                                                           good.bytes.begin() + 4000));
    // H.265 is optional: without an encoder the file is left out and the run goes on, unlike H.264
    // above.
    if (auto h265 = rec::MakeVideoSource(rec::VideoCodec::H265, kWidth, kHeight, 25)) {
        const rec::Recording hevc = rec::WriteRecording(Plan(60, 3), *h265);
        saved = saved && Save(fx, "h265.rec", hevc.bytes);
    }
    // The last entry is empty, so a replacement can also leave a file of zero bytes.
    fx.replacements = {good.bytes, video.bytes, damaged.bytes, cut.bytes, audio.bytes,
                       std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 9000),
                       {}};
    // This has to stay the last Save, because replacedPath is taken from the end of the list.
    saved = saved && Save(fx, "replaced.rec", good.bytes);
    if (!saved) {
        *why = "cannot write the recordings into " + fx.dir;
        return false;
    }
    fx.replacedPath = fx.files.back();
    // These paths go in without Save as nothing is written for them: a missing file, the folder
    // itself and an empty name.
    fx.files.push_back(fx.dir + "/missing.rec");
    fx.files.push_back(fx.dir);
    fx.files.push_back(std::string());
    // Path components of 300 and 5000 characters exceed the 255 that common file systems allow for
    // a name.
    fx.files.push_back(fx.dir + "/" + std::string(300, 'x') + "/" + std::string(5000, 'y'));

    fx.streams = {ToStream("good", 3, good), ToStream("video", 1, video),
                  ToStream("bframes", 3, bframes), ToStream("damaged", 3, damaged),
                  ToStream("audio", 2, audio)};

    rec::RecordingPlan countPlan = Plan(100, 1);
    const rec::Recording counted = rec::WriteRecording(countPlan, *countVideo);
    // The plan has no damage, so each header's dataLen can be used to copy the payload that
    // follows it.
    for (const rec::WrittenFrame& f : counted.frames) {
        AccountFrame frame;
        frame.header = f.header;
        const auto* payload = counted.bytes.data() + f.offset + sizeof(FrameHeader);
        frame.payload.assign(payload, payload + f.header.dataLen);
        fx.accountFrames.push_back(std::move(frame));
    }

    // Two windows match the picture, one is twice its width and height, and one is smaller.
    fx.windows = {TavloPlatform_CreateMemoryWindow(0, 0, kWidth, kHeight),
                  TavloPlatform_CreateMemoryWindow(200, 0, 352, 288),
                  TavloPlatform_CreateMemoryWindow(0, 300, 90, 40),
                  TavloPlatform_CreateMemoryWindow(600, 600, kWidth, kHeight)};
    fx.transientWindow = TavloPlatform_CreateMemoryWindow(10, 10, 120, 90);
    return true;
}

void RemoveFixtures(Fixtures& fx)
{
    for (TAVLO_HWND w : fx.windows)
        TavloPlatform_DestroyMemoryWindow(w);
    fx.windows.clear();
    // The exchange leaves 0 behind, so the handle goes to one taker only.
    TavloPlatform_DestroyMemoryWindow(fx.transientWindow.exchange(0));
    if (!fx.dir.empty()) {
        // With the error code, a failed removal is ignored instead of thrown.
        std::error_code ignored;
        std::filesystem::remove_all(fx.dir, ignored);
    }
}

void ReplaceRecording(Fixtures& fx, Rng& rng)
{
    const std::vector<uint8_t>& bytes = rng.Pick(fx.replacements);
    switch (rng.Below(3)) {
    case 0: // in place, as a recorder rewriting the file would
        rec::SaveFile(fx.replacedPath, bytes);
        break;
    case 1: { // cut short where it stands
        std::error_code ignored;
        const auto size = std::filesystem::file_size(fx.replacedPath, ignored);
        // The divisor runs from 2 to 9, so a file of 9000 bytes shrinks to between 4500 and 1000.
        // Repeated cuts shrink it further.
        if (!ignored)
            std::filesystem::resize_file(fx.replacedPath, size / (2 + rng.Below(8)), ignored);
        break;
    }
    default: { // a new file renamed onto the path
        // The new file lies beside the old one, so the rename stays within one file system and
        // swaps the path in one step. The random suffix keeps concurrent replacements from sharing
        // a name.
        const std::string next = fx.replacedPath + ".next" + std::to_string(rng.Word());
        if (rec::SaveFile(next, bytes))
            std::rename(next.c_str(), fx.replacedPath.c_str());
        break;
    }
    }
}

} // namespace tavlo::chaos
