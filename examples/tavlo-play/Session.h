#pragma once
// One recording played on one port of the player: opened as a file or fed as a
// stream, played into a window, driven by the commands of the keys, and asked for
// what the progress line shows.

#include <cstdint>
#include <memory>
#include <string>

#include "Options.h"
#include "PictureTap.h"
#include "StreamFeeder.h"
#include "Tavlo_PlaySDK.h"

namespace tavlo_play {

enum class Command {
    TogglePause,
    StepForward,
    StepBack,
    Faster,
    Slower,
    SeekForward,
    SeekBack,
    First,
    Last,
    ToggleFastBack,
    ToggleZoom,
    Brighter,
    Darker,
    ToggleDefog,
    ToggleStab,
    ToggleHD,
    Snapshot,
    Quit,
};

// What the progress line shows.
struct PlayStatus {
    bool stream = false;
    bool realtime = false;
    float position = 0;      // files: the current frame over the total
    uint32_t playedSeconds = 0;
    uint32_t fileSeconds = 0; // files
    uint32_t frame = 0;
    uint32_t totalFrames = 0; // files
    uint32_t queuedBytes = 0; // streams
    int32_t speed = 0;
    uint32_t frameRate = 0;
    int32_t brightness = 0;
    bool paused = false;
    bool fastBack = false;
    bool fastBackAtStart = false;
    bool zoom = false;
    bool defog = false;
    bool stab = false;
    bool hd = false;
};

// The message posted to the window at the end of a file.
inline constexpr uint32_t kEndOfFileMessage = 0x8001;

class Session {
public:
    explicit Session(const Options& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Checks and opens the recording on a free port. False with a one-line reason.
    bool Open(std::string& error);
    // Plays into the window, with sound when the recording has any; a file's end is
    // posted to the window as kEndOfFileMessage.
    bool Play(TAVLO_HWND window, std::string& error);
    // Carries a command out. A snapshot's note, or an empty one that is ok: a
    // command the player refuses (a step while a step is pending, a seek in a
    // stream) changes nothing and says nothing.
    SnapshotNote Apply(Command command);
    PlayStatus Query() const;
    PictureTap& Tap() { return *m_tap; }
    bool IsStream() const { return m_options.stream; }
    // A stream's feed has handed over every byte.
    bool FeedDone() const { return m_feeder.Done(); }
    // Stops play and closes the recording; the port is free again.
    void Close();

private:
    void SeekBy(int64_t ms);

    const Options m_options;
    uint32_t m_port = 0;
    bool m_open = false;
    bool m_playing = false;
    TAVLO_HWND m_window = 0;
    SysHead m_head{};
    uint64_t m_headEnd = 0;
    uint64_t m_fileBytes = 0;
    uint32_t m_totalFrames = 0;
    uint32_t m_fileSeconds = 0;
    std::unique_ptr<PictureTap> m_tap;
    StreamFeeder m_feeder;
    PlayStatus m_state; // the switches this program has set
};

} // namespace tavlo_play
