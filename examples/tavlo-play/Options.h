#pragma once
// The command line of tavlo-play.

#include <cstdint>
#include <string>
#include <vector>

namespace tavlo_play {

struct Options {
    std::string path;
    bool stream = false;   // fed to the player as a live stream, in runs of bytes
    bool realtime = false; // the real-time stream mode, fed at the recording's own rate
    bool headless = false; // asked for; also chosen when DISPLAY is not set
    bool help = false;
    std::vector<uint32_t> snapshotSeconds; // ascending, each once
};

// Parses argv. False with a one-line reason in error for a bad command line.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// The text of --help.
const char* UsageText();

} // namespace tavlo_play
