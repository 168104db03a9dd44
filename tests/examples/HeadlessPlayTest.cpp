// tavlo-play without a display: a writer recording played to its end into a memory
// window, as a file and fed as a stream, with the snapshots asked for and the
// progress line; and seconds that play never reaches.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerFixture.h"

using namespace tavlo::examples;
using namespace std::chrono_literals;

namespace {

// Playing takes the recording's time; the rest is generous room for a loaded machine.
constexpr auto kLimit = 90s;

struct HeadlessCase {
    const char* name;
    std::vector<std::string> args; // before the recording
    bool unsetDisplay;
    const char* lastLine;  // how the mode's last progress line begins
    const char* secondTwo; // and the one of the second second
};

class HeadlessPlay : public PlayerTest, public ::testing::WithParamInterface<HeadlessCase> {};

// 100 frames, 4 s: the snapshot at second S is of frame 25 x S.
TEST_P(HeadlessPlay, PlaysToTheEndAndWritesTheSnapshotsAskedFor)
{
    const HeadlessCase& c = GetParam();
    const std::string recording = WriteRecording("sample.rec", 100);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--snapshot-at", "3", "--snapshot-at=1", recording});
    ProgramLaunch launch = Player(args);
    if (c.unsetDisplay)
        launch.env.push_back({"DISPLAY", std::nullopt});
    const ProgramResult run = RunProgram(launch, kLimit);
    ASSERT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    for (const auto& [seconds, frame] : {std::pair{1, 25}, std::pair{3, 75}}) {
        const std::string path = dir + "/sample-at-" + std::to_string(seconds) + "s.bmp";
        ASSERT_TRUE(std::filesystem::exists(path)) << path << "\n" << run.out;
        EXPECT_EQ(BmpPictureNumber(path), frame) << path;
        EXPECT_NE(run.out.find("snapshot at " + std::to_string(seconds) + " s (frame " +
                               std::to_string(frame) + "): " + path),
                  std::string::npos)
            << run.out;
    }
    // A progress line per played second, the last one at the last frame.
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(c.lastLine, 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("frame 99"), std::string::npos) << lines.back();
    EXPECT_NE(run.out.find(std::string("\n") + c.secondTwo), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HeadlessPlay,
    ::testing::Values(
        HeadlessCase{"file", {"--headless"}, false, "00:03 / 00:03  100.0%", "00:02 / 00:03"},
        HeadlessCase{"file_without_display", {}, true, "00:03 / 00:03  100.0%", "00:02 / 00:03"},
        HeadlessCase{"stream", {"--headless", "--stream"}, false, "stream 00:03", "stream 00:02"},
        HeadlessCase{"realtime_stream", {"--headless", "--realtime"}, false, "live 00:03",
                     "live 00:02"}),
    [](const auto& info) { return std::string(info.param.name); });

using HeadlessSnapshots = PlayerTest;

// The seconds that are reached are written; the one past the end is named on standard
// error and the status says so.
TEST_F(HeadlessSnapshots, ASecondPastTheEndFailsAfterTheOthersAreWritten)
{
    const std::string recording = WriteRecording("short.rec", 50, 1);
    const ProgramResult run = RunProgram(
        Player({"--headless", "--snapshot-at", "9", "--snapshot-at", "0", recording}), kLimit);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavlo-play: no snapshot at 9 s: play ended at 1 s\n");
    EXPECT_EQ(BmpPictureNumber(dir + "/short-at-0s.bmp"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/short-at-9s.bmp"));
}

// A snapshot that cannot be written is an error, and play goes on to the end.
TEST_F(HeadlessSnapshots, ASnapshotThatCannotBeWrittenFails)
{
    const std::string recording = WriteRecording("blocked.rec", 50, 1);
    // A folder where the file should go: the writer cannot make the file.
    std::filesystem::create_directory(dir + "/blocked-at-1s.bmp");
    const ProgramResult run =
        RunProgram(Player({"--headless", "--snapshot-at", "1", recording}), kLimit);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavlo-play: cannot write the snapshot " + dir + "/blocked-at-1s.bmp\n");
    EXPECT_NE(run.out.find("frame 49"), std::string::npos) << run.out;
}

} // namespace
