#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RecWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace tavlo::rec;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One run of the tool in an empty working folder of its own: its exit code, what it
// printed, and the names of the files it left there. The folder is removed after.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::vector<std::string> files;
    std::vector<uint8_t> written; // the file named `out.rec`, if any
};

CliRun RunCli(const std::string& args)
{
    const fs::path base = fs::temp_directory_path() /
                          ("tavlo-cli-" + std::to_string(::getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    const fs::path work = base / "work";
    fs::remove_all(base);
    fs::create_directories(work);
    // Each run of the tool is given a time limit; one that takes longer fails.
    const std::string command = "cd '" + work.string() + "' && timeout 60 " +
                                TAVLO_RECWRITER_CLI + " " + args + " >'" +
                                (base / "stdout").string() + "' 2>'" +
                                (base / "stderr").string() + "'";
    const int status = std::system(command.c_str());
    CliRun run;
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    EXPECT_NE(run.exitCode, 124) << "timed out: " << args;
    run.out = ReadText(base / "stdout");
    run.err = ReadText(base / "stderr");
    for (const fs::directory_entry& e : fs::directory_iterator(work))
        run.files.push_back(e.path().filename().string());
    const std::string written = ReadText(work / "out.rec");
    run.written.assign(written.begin(), written.end());
    fs::remove_all(base);
    return run;
}

TEST(RecWriterCli, WritesWhatTheLibraryWrites)
{
    const std::string options = " --video pattern --frames 20 --key-interval 5 --kind 3"
                                " --audio 1,8 --lead 3 --garbage 4:100 --cut 7 --size 320x240";
    RecordingPlan plan;
    plan.videoFrames = 20;
    plan.streamKind = 3;
    plan.audioCodecs = {1, 8};
    plan.leadBytes = 3;
    plan.damage = {{DamageKind::Garbage, 4, 100}, {DamageKind::CutEnd, 0, 7}};
    PatternVideoSource video(320, 240, 5, 4000, 1000);
    const std::vector<uint8_t> expected = WriteRecording(plan, video).bytes;

    // The output file may come first or after the options.
    for (const std::string& args : {"out.rec" + options, options + " out.rec"}) {
        SCOPED_TRACE(args);
        const CliRun run = RunCli(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.files, std::vector<std::string>{"out.rec"});
        EXPECT_EQ(run.written, expected);
    }
}

// --bframes: the library's recording with that many B-frames; refused for the
// pattern video and beyond the limit.
TEST(RecWriterCli, BFramesOption)
{
    const CliRun run = RunCli(
        "out.rec --video h265 --bframes 2 --frames 12 --key-interval 6 --size 176x144 --kind 1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    RecordingPlan plan;
    plan.videoFrames = 12;
    plan.streamKind = 1;
    auto video = MakeVideoSource(VideoCodec::H265, 176, 144, 6, 4000, 1000, 2);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(run.written, WriteRecording(plan, *video).bytes);

    for (const char* bad : {"out.rec --video pattern --bframes 2",
                            "out.rec --video h264 --bframes 17",
                            "out.rec --video h264 --bframes two"}) {
        SCOPED_TRACE(bad);
        const CliRun refused = RunCli(bad);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.files.empty());
    }
}

struct HelpCase {
    const char* name;
    const char* args;
};

class RecWriterCliHelp : public ::testing::TestWithParam<HelpCase> {};

// The usage and every option on standard output, status 0, and no file written,
// wherever --help stands.
TEST_P(RecWriterCliHelp, PrintsUsageAndWritesNothing)
{
    const CliRun run = RunCli(GetParam().args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("usage: tavlo_recwriter_cli OUT [options]\n", 0), 0u) << run.out;
    for (const char* option : {"--kind N", "--stream", "--video NAME", "--frames N", "--size WxH",
                               "--audio C1,C2,...", "--garbage FRAME:BYTES", "--cut N",
                               "--help"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.files.empty()) << run.files.front();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecWriterCliHelp,
    ::testing::Values(HelpCase{"alone", "--help"}, HelpCase{"short", "-h"},
                      HelpCase{"after_the_output", "out.rec --help"},
                      HelpCase{"after_options", "--frames 3 --video pattern --help"}),
    [](const ::testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    const char* args;
    const char* message; // what the one line on standard error says
};

class RecWriterCliError : public ::testing::TestWithParam<ErrorCase> {};

// A command line the tool cannot follow: one line on standard error naming the
// fault, status 2, nothing on standard output and no file written.
TEST_P(RecWriterCliError, OneLineOnStandardErrorAndNoFile)
{
    const ErrorCase& c = GetParam();
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("tavlo_recwriter_cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.files.empty()) << run.files.front();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecWriterCliError,
    ::testing::Values(
        ErrorCase{"unknown_option", "out.rec --bogus", "unknown option --bogus"},
        ErrorCase{"unknown_option_first", "--bogus out.rec", "unknown option --bogus"},
        ErrorCase{"unknown_short_option", "out.rec -x 3", "unknown option -x"},
        ErrorCase{"unknown_option_alone", "--out", "unknown option --out"},
        ErrorCase{"missing_value", "out.rec --frames", "--frames needs a value"},
        ErrorCase{"bad_value", "out.rec --frames nope", "bad value for --frames: nope"},
        ErrorCase{"negative_value", "out.rec --frames -5", "bad value for --frames: -5"},
        ErrorCase{"no_output", "--frames 3", "no output file given"},
        ErrorCase{"two_outputs", "out.rec other.rec", "more than one output file"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

} // namespace
