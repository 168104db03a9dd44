/*
 * Turns argv into an Options value and holds the help text. ParseOptions makes one pass that sets
 * flags and gathers snapshot times and paths; what depends on the whole line, the number of paths
 * and the order of the times, is settled after the pass. On false the caller gets a one-line
 * reason and an Options that may be half filled, so main stops there with exit status 2.
 */
#include "Options.h"

#include <algorithm>
#include <cstdlib>

namespace tavlo_play {

namespace {

// Whole seconds, decimal digits only.
bool ParseSeconds(const std::string& text, uint32_t& out)
{
    // Nine digits at most: 999999999 still fits in 32 bits, so the conversion below cannot
    // overflow. The digit test also refuses the signs and leading blanks that strtoul would
    // accept.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    out = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

} // namespace

const char* UsageText()
{
    return "usage: tavlo-play [options] RECORDING\n"
           "Plays a recording in an X11 window with sound, or without a display into a\n"
           "memory window, with a one-line progress display on the terminal.\n"
           "\n"
           "options:\n"
           "  --stream               feed the file to the player as a live stream, in runs\n"
           "                         of bytes, paced by the frames' time stamps\n"
           "  --realtime             as --stream, in the real-time stream mode, the runs fed\n"
           "                         at the recording's own byte rate\n"
           "  --headless             play into a memory window and exit at the end of the\n"
           "                         file (also chosen when DISPLAY is not set)\n"
           "  --snapshot-at SECONDS  write a BMP snapshot of the first picture at SECONDS\n"
           "                         (whole seconds) of played time; may be repeated\n"
           "  --help                 show this text\n"
           "\n"
           "keys (in the window):\n"
           "  space      pause / resume          Right, Left  one frame forward / back\n"
           "  Up, Down   faster / slower         PgUp, PgDn   10 s forward / back\n"
           "  Home, End  first / last frame      b            fast-back play on / off\n"
           "  z          zoom on the centre quarter on / off\n"
           "  +, -       brightness up / down\n"
           "  d, s, h    defog, stabilization, HD enhancement on / off\n"
           "  p          BMP snapshot            q            quit\n"
           "\n"
           "Snapshots are written into the current directory as NAME-at-SECONDSs.bmp\n"
           "(--snapshot-at) and NAME-frame-NUMBER.bmp (p), NAME being the recording's\n"
           "file name without its extension; each path is printed.\n"
           "\n"
           "Exit status: 0 done, 1 the recording or the display could not be used or a\n"
           "snapshot could not be written, 2 a bad command line.\n";
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error)
{
    // Start from the defaults, so nothing left in a reused Options carries over.
    options = Options{};
    std::vector<std::string> paths;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty argument count as paths. After "--" everything does, so "--
        // -gate.mp4" names a recording that begins with a dash.
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            paths.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--stream") {
            options.stream = true;
        } else if (arg == "--realtime") {
            // Session picks file or stream play by stream alone and looks at realtime just for the
            // mode and rate, so both must be set.
            options.stream = true;
            options.realtime = true;
        } else if (arg == "--headless") {
            // rfind from position 0 is a "starts with" test.
            options.headless = true;
        } else if (arg == "--snapshot-at" || arg.rfind("--snapshot-at=", 0) == 0) {
            std::string value;
            if (arg == "--snapshot-at") {
                if (i + 1 >= argc) {
                    error = "--snapshot-at needs a number of seconds";
                    return false;
                }
                // The next argument is taken whatever it looks like: "--snapshot-at --help" fails
                // as a bad number and shows no help.
                value = argv[++i];
            } else {
                value = arg.substr(arg.find('=') + 1);
            }
            uint32_t seconds = 0;
            if (!ParseSeconds(value, seconds)) {
                error = "--snapshot-at takes whole seconds, not \"" + value + "\"";
                return false;
            }
            options.snapshotSeconds.push_back(seconds);
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    // Tested before the paths are counted, so --help works without a recording. An unknown option
    // has already failed in the loop.
    if (options.help)
        return true;
    if (paths.size() != 1) {
        error = paths.empty() ? "no recording given" : "more than one recording given";
        return false;
    }
    options.path = paths.front();
    // PictureTap works from the front and stops at the first second not yet reached, so the list
    // must ascend; a duplicate would write the same file twice. 30, 10, 30 becomes 10, 30.
    std::vector<uint32_t>& s = options.snapshotSeconds;
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
    return true;
}

} // namespace tavlo_play
