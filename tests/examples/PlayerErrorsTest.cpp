// tavlo-play's refusals: a bad path, a file that is not a recording, a display that
// cannot be opened and a bad command line each give one line on standard error and a
// non-zero status, with nothing on standard output; --help gives its text and 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerFixture.h"

using namespace tavlo::examples;
using namespace std::chrono_literals;

namespace {

// A run still going at this limit is killed and comes back with timedOut set, so a refusal that
// hangs fails its case instead of stalling the suite.
constexpr auto kLimit = 60s;

// A display number with no server behind it.
std::string AbsentDisplay()
{
    // A local X server for display n listens on a socket named X and n in this folder. If X7301 is
    // absent, the answer is ":7301".
    for (int n = 7301; n < 7400; ++n)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return ":" + std::to_string(n);
    // Reached only when all 99 names from X7301 to X7399 exist.
    return ":7400";
}

// None adds no path to the command line. The others each name something in the test's folder, and
// Missing is the one that is never created.
enum class Input { None, Missing, Directory, Empty, Text, Recording };

struct ErrorCase {
    const char* name;
    Input input;
    std::vector<std::string> args; // before the input's path
    // True points DISPLAY at a number from AbsentDisplay(); false removes the variable, so the
    // display of whoever runs the tests is not used in either case.
    bool absentDisplay;
    // In the table below, 1 goes with an input or display that fails and 2 with a command line
    // that is refused.
    int status;
    const char* message; // in the one line; @ stands for the input's path
};

class PlayerErrors : public PlayerTest, public ::testing::WithParamInterface<ErrorCase> {};

// Each case prepares its input, runs the program once and checks the status and both outputs. The
// folder is fresh for each case, so the fixed file names cannot clash.
TEST_P(PlayerErrors, GiveOneLineOnStandardErrorAndAStatus)
{
    const ErrorCase& c = GetParam();
    std::string input;
    switch (c.input) {
    case Input::None:
        break;
    case Input::Missing:
        input = dir + "/no-such.rec";
        break;
    case Input::Directory:
        input = dir + "/folder.rec";
        std::filesystem::create_directory(input);
        break;
    case Input::Empty:
        input = WriteFile("empty.rec", "");
        break;
    case Input::Text:
        // At 4017 bytes the file is far from empty, so this case differs from Empty: the content
        // has to be what gives it away.
        input = WriteFile("notes.rec", std::string(4000, 'x') + "\nnot a recording\n");
        break;
    case Input::Recording:
        // Ten frames of kind 1, so no voice track is added. The input is good, which leaves the
        // display as the thing that fails.
        input = WriteRecording("good.rec", 10, 1);
        break;
    }
    std::vector<std::string> args = c.args;
    if (c.input != Input::None)
        args.push_back(input);
    ProgramLaunch launch = Player(args);
    // An empty optional removes the variable from the program's environment, while a value
    // replaces it.
    launch.env.push_back({"DISPLAY", c.absentDisplay ? std::optional(AbsentDisplay())
                                                   : std::nullopt});
    const ProgramResult run = RunProgram(launch, kLimit);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    // This has to stop the test on failure, because lines[0] is read below. One line also means
    // run.err is not empty, so back() is valid.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // Lines() gives the same single line with or without a final line end, so the raw text is
    // checked for it.
    EXPECT_EQ(run.err.back(), '\n');
    std::string message = c.message;
    // Only the first @ is replaced, and a message without one is used as it stands. "@ is a
    // directory" becomes the path of folder.rec followed by " is a directory".
    if (const size_t at = message.find('@'); at != std::string::npos)
        message.replace(at, 1, input);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(lines[0].rfind("tavlo-play: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(message), std::string::npos) << lines[0];
}

// The case's name ends the test's name, so it must be unique and hold only letters, digits and
// underscores. The a.rec and b.rec of two_recordings are never created: status 2 shows that the
// count is refused before a missing file would give status 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerErrors,
    ::testing::Values(
        ErrorCase{"missing_file", Input::Missing, {"--headless"}, false, 1,
                  "cannot open @: No such file or directory"},
        ErrorCase{"directory", Input::Directory, {"--headless"}, false, 1, "@ is a directory"},
        ErrorCase{"empty_file", Input::Empty, {"--headless"}, false, 1, "@ is not a recording"},
        ErrorCase{"text_file", Input::Text, {"--headless"}, false, 1, "@ is not a recording"},
        ErrorCase{"text_file_as_stream", Input::Text, {"--headless", "--stream"}, false, 1,
                  "@ is not a recording"},
        ErrorCase{"display_cannot_be_opened", Input::Recording, {}, true, 1,
                  "cannot open the display"},
        ErrorCase{"unknown_option", Input::None, {"--loud"}, false, 2,
                  "unknown option --loud"},
        ErrorCase{"seconds_not_whole", Input::None, {"--snapshot-at", "1.5"}, false, 2,
                  "--snapshot-at takes whole seconds"},
        ErrorCase{"seconds_missing", Input::None, {"--snapshot-at"}, false, 2,
                  "--snapshot-at needs a number of seconds"},
        ErrorCase{"no_recording", Input::None, {"--headless"}, false, 2,
                  "no recording given"},
        ErrorCase{"two_recordings", Input::None, {"a.rec", "b.rec"}, false, 2,
                  "more than one recording given"}),
    [](const auto& info) { return std::string(info.param.name); });

using PlayerHelp = PlayerTest;

// DISPLAY is left as inherited, so the help must come out the same with or without a display.
TEST_F(PlayerHelp, PrintsTheUsageWithEveryOptionAndKey)
{
    const ProgramResult run = RunProgram(Player({"--help"}), kLimit);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("usage: tavlo-play [options] RECORDING\n", 0), 0u) << run.out;
    // Each word is looked for by itself, so the order and layout of the help may change freely,
    // but dropping an option or key fails with that word named.
    for (const char* word : {"--stream", "--realtime", "--headless", "--snapshot-at", "--help",
                             "space", "Right, Left", "Up, Down", "PgUp, PgDn", "Home, End",
                             "fast-back", "zoom", "brightness", "defog", "stabilization",
                             "HD enhancement", "snapshot", "quit"})
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
}

} // namespace
