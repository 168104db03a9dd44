// tavlo-play: plays a recording with the player library, in an X11 window with sound
// and keys, or headless into a memory window (see --help).

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Options.h"
#include "PlayWindow.h"
#include "Progress.h"
#include "Session.h"
#include "TavloPlatform.h"

using namespace tavlo_play;

namespace {

constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;
constexpr int kDefaultWidth = 352;
constexpr int kDefaultHeight = 288;
constexpr auto kTurn = std::chrono::milliseconds(20);
// A stream has ended once its feed is done and no picture came for this long (or,
// with frames still queued, for the longer time).
constexpr auto kStreamQuiet = std::chrono::seconds(1);
constexpr auto kStreamStalled = std::chrono::seconds(5);
// After a file's end, the last pictures have come once the frame stands this long.
constexpr auto kEndQuiet = std::chrono::milliseconds(500);
// A file whose current frame does not move for this long, without its end, is stuck.
constexpr auto kFileStalled = std::chrono::seconds(10);

volatile std::sig_atomic_t g_signal = 0;

void OnSignal(int signal)
{
    g_signal = signal;
}

void CatchSignals()
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int Fail(const std::string& text)
{
    std::fprintf(stderr, "tavlo-play: %s\n", text.c_str());
    return kFailed;
}

// Prints the timed snapshots' notes; false when one could not be written.
bool PrintNotes(Session& session, ProgressLine& progress)
{
    bool ok = true;
    for (const SnapshotNote& note : session.Tap().TakeNotes()) {
        if (note.ok) {
            progress.Note(note.text);
        } else {
            progress.Error(note.text);
            ok = false;
        }
    }
    return ok;
}

// The size of a new picture size, once: true when it differs from the one given.
bool NewPictureSize(Session& session, int& width, int& height)
{
    int32_t w = 0, h = 0;
    session.Tap().PictureSize(w, h);
    if (w <= 0 || h <= 0 || (w == width && h == height))
        return false;
    width = w;
    height = h;
    return true;
}

// The seconds asked for that were never reached; false when there are any.
bool ReportUnreached(Session& session, uint32_t playedSeconds)
{
    bool ok = true;
    for (uint32_t s : session.Tap().Pending()) {
        Fail("no snapshot at " + std::to_string(s) + " s: play ended at " +
             std::to_string(playedSeconds) + " s");
        ok = false;
    }
    return ok;
}

int Finish(Session& session, ProgressLine& progress, bool ok)
{
    const PlayStatus last = session.Query();
    // A picture being shown as play stops may still write a snapshot.
    session.Close();
    ok = PrintNotes(session, progress) && ok;
    progress.Finish(last);
    ok = ReportUnreached(session, last.playedSeconds) && ok;
    if (g_signal != 0)
        return 128 + int(g_signal);
    return ok ? 0 : kFailed;
}

int RunHeadless(Session& session)
{
    int width = kDefaultWidth, height = kDefaultHeight;
    const TAVLO_HWND window = TavloPlatform_CreateMemoryWindow(0, 0, width, height);
    if (window == 0)
        return Fail("cannot make a memory window");
    struct WindowGone {
        TAVLO_HWND w;
        ~WindowGone() { TavloPlatform_DestroyMemoryWindow(w); }
    } gone{window};

    std::string error;
    if (!session.Play(window, error)) {
        session.Close(); // before the window goes
        return Fail(error);
    }
    ProgressLine progress(stdout);
    bool ok = true;
    uint32_t lastFrame = 0;
    Clock::time_point frameMoved = Clock::now();
    Clock::time_point fedAt{};
    bool ended = false;
    while (g_signal == 0) {
        std::this_thread::sleep_for(kTurn);
        ok = PrintNotes(session, progress) && ok;
        if (NewPictureSize(session, width, height))
            TavloPlatform_MoveMemoryWindow(window, 0, 0, width, height);
        const PlayStatus status = session.Query();
        progress.Show(status);
        const Clock::time_point now = Clock::now();
        if (session.IsStream()) {
            if (!session.FeedDone())
                continue;
            if (fedAt == Clock::time_point{})
                fedAt = now;
            const Clock::time_point quietSince = std::max(session.Tap().LastPictureAt(), fedAt);
            if ((status.queuedBytes == 0 && now - quietSince > kStreamQuiet) ||
                now - quietSince > kStreamStalled)
                break;
        } else {
            TavloWindowMessage message{};
            while (TavloPlatform_TakeWindowMessage(window, &message) == 1)
                ended = ended || message.message == kEndOfFileMessage;
            if (status.frame != lastFrame) {
                lastFrame = status.frame;
                frameMoved = now;
            }
            // The sound's reader, ahead of the picture's, may reach the end first: the
            // pictures up to the last one still come.
            if (ended && (status.frame >= status.totalFrames || now - frameMoved > kEndQuiet))
                break;
            if (now - frameMoved > kFileStalled) {
                progress.Error("play stalled at frame " + std::to_string(status.frame));
                ok = false;
                break;
            }
        }
    }
    return Finish(session, progress, ok);
}

int RunWindowed(Session& session, const Options& options)
{
    int width = kDefaultWidth, height = kDefaultHeight;
    PlayWindow window;
    std::string error;
    const std::string title =
        "tavlo-play: " + std::filesystem::path(options.path).filename().string();
    if (!window.Open(title, width, height, error))
        return Fail(error);
    if (!session.Play(window.Handle(), error)) {
        session.Close(); // before the window goes
        return Fail(error);
    }
    ProgressLine progress(stdout);
    bool ok = true;
    bool quit = false;
    while (!quit && g_signal == 0) {
        const PlayWindow::Events events = window.Poll(int(kTurn.count()));
        for (Command command : events.commands) {
            if (command == Command::Quit) {
                quit = true;
                break;
            }
            const SnapshotNote note = session.Apply(command);
            if (!note.ok) {
                progress.Error(note.text);
                ok = false;
            } else if (!note.text.empty()) {
                progress.Note(note.text);
            }
        }
        quit = quit || events.closed;
        ok = PrintNotes(session, progress) && ok;
        if (NewPictureSize(session, width, height))
            window.Resize(width, height);
        progress.Show(session.Query());
    }
    return Finish(session, progress, ok);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tavlo-play: %s (see tavlo-play --help)\n", error.c_str());
        return kBadCommandLine;
    }
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    const char* display = std::getenv("DISPLAY");
    const bool headless = options.headless || display == nullptr || *display == '\0';
    if (headless)
        TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_NULL);
    CatchSignals();

    Session session(options);
    if (!session.Open(error))
        return Fail(error);
    return headless ? RunHeadless(session) : RunWindowed(session, options);
}
