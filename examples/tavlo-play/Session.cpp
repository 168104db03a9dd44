/*
 * Drives one player port through a recording, played as a file or fed as a stream. The calls go
 * Open, Play, then Apply and Query as often as wanted, then Close. Open checks the file, reads its
 * head and length and attaches the picture tap; Play starts the picture, the sound and, for
 * streams, the feeder. Apply changes player settings and records in m_state those the player
 * accepted, and Query joins that state with live readings. Close may be repeated, and leaves the
 * tap so that its last notes can still be collected.
 */
#include "Session.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "FileHandle.h"

namespace tavlo_play {

namespace {

constexpr uint32_t kSourceBufferBytes = 4000000;
constexpr int32_t kPacedStreamMode = 1;
constexpr int32_t kRealTimeStreamMode = 2;
constexpr int64_t kSeekStepMs = 10000;
constexpr int32_t kMinLevel = 1;
constexpr int32_t kMaxLevel = 17;
// The zoom rectangle of z, in thousandths: the centre quarter of the picture.
constexpr int32_t kZoomAt = 250;
// Half the width and half the height make a quarter of the area, and 250 + 500 + 250 = 1000
// centres it.
constexpr int32_t kZoomSize = 500;

// Set by the fast-back end callback, which has no user value.
std::atomic<bool> g_fastBackAtStart{false};

// The port is ignored, so the flag is shared by the whole process and serves one session at a
// time.
void TAVLO_CALL OnFastBackEnd(int32_t)
{
    g_fastBackAtStart.store(true);
}

bool HasSound(uint32_t streamKind)
{
    return streamKind == 2 || streamKind == 3;
}

using PortSwitch = TAVLO_BOOL(TAVLO_CALL*)(uint32_t);

// Switches an enhancement the other way; `on` follows when the player took it.
void Toggle(uint32_t port, bool& on, PortSwitch start, PortSwitch stop)
{
    if ((on ? stop : start)(port) == 1)
        on = !on;
}

// Whether the path names a regular file that can be read; its size.
bool CheckReadable(const std::string& path, uint64_t& size, std::string& error)
{
    // Not blocking: a named pipe is refused below rather than waited on.
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.Valid()) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // Asks about the opened descriptor, so the answer is for the file that was opened and not for
    // whatever the path names a moment later.
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // A directory can be opened for reading as well, so it has to be refused here.
    if (!S_ISREG(st.st_mode)) {
        error = path + (S_ISDIR(st.st_mode) ? " is a directory" : " is not a regular file");
        return false;
    }
    size = uint64_t(st.st_size);
    return true;
}

// "rec/gate.mp4" gives "gate", hence snapshots such as gate-at-10s.bmp. The fallback keeps those
// names from starting with a dash.
std::string Stem(const std::string& path)
{
    const std::string stem = std::filesystem::path(path).stem().string();
    return stem.empty() ? "tavlo-play" : stem;
}

} // namespace

Session::Session(const Options& options) : m_options(options) {}

Session::~Session()
{
    Close();
}

bool Session::Open(std::string& error)
{
    const std::string& path = m_options.path;
    // Checked before a port is taken, so the user gets the system's reason; a failure at OpenFile
    // then points to the content.
    if (!CheckReadable(path, m_fileBytes, error))
        return false;
    const int32_t port = Tavlo_MP4Play_GetFreePort();
    if (port < 0) {
        error = "the player has no free port";
        return false;
    }
    m_port = uint32_t(port);
    if (Tavlo_MP4Play_OpenFile(m_port, path.c_str()) != 1) {
        error = path + " is not a recording";
        return false;
    }
    m_open = true;
    uint32_t length = 0;
    // Stream play needs these too: the head opens the stream, and the length sets the real-time
    // feeding rate. That is why the recording is opened as a file first in both cases.
    Tavlo_MP4Play_GetSysHead(m_port, &m_head, &length);
    m_totalFrames = Tavlo_MP4Play_GetFileTotalFrames(m_port);
    m_fileSeconds = Tavlo_MP4Play_GetFileTime(m_port);

    if (m_options.stream) {
        Tavlo_MP4Play_CloseFile(m_port);
        // Cleared while the port changes from file to stream. If a step below fails, Close must
        // not close a stream that was never opened.
        m_open = false;
        if (!FindHeadEnd(path, m_head, m_headEnd)) {
            error = "cannot read the head of " + path;
            return false;
        }
        const int32_t mode = m_options.realtime ? kRealTimeStreamMode : kPacedStreamMode;
        Tavlo_MP4Play_SetStreamOpenMode(m_port, mode);
        // The head goes in here, apart from the data. Play hands m_headEnd to the feeder and
        // leaves the head's bytes out of the rate.
        if (Tavlo_MP4Play_OpenStream(m_port, reinterpret_cast<const uint8_t*>(&m_head),
                                     sizeof m_head, kSourceBufferBytes) != 1) {
            error = "the player would not open a stream with the head of " + path;
            return false;
        }
        m_open = true;
    }
    // Null until this point, so the tap may be used only after Open has succeeded.
    m_tap = std::make_unique<PictureTap>(m_port, Stem(path), m_options.snapshotSeconds);
    int32_t contrast = 0, saturation = 0, hue = 0;
    // Takes over the player's own brightness, so the first step up or down starts from the real
    // value. The other three come with the same call and are dropped.
    Tavlo_MP4Play_GetColor(m_port, 0, &m_state.brightness, &contrast, &saturation, &hue);
    return true;
}

bool Session::Play(TAVLO_HWND window, std::string& error)
{
    // Kept because switching fast-back on or off has to name the window again.
    m_window = window;
    // Asked for before play starts, so that even a very short file cannot end unnoticed. For a
    // stream the headless loop judges the end by how long no picture came.
    if (!m_options.stream)
        Tavlo_MP4Play_SetFileEndMsg(m_port, window, kEndOfFileMessage);
    if (Tavlo_MP4Play_Play(m_port, window) != 1) {
        error = "the player would not start playing";
        return false;
    }
    // Set before the feeder starts: if that fails, the caller's Close still stops the player.
    m_playing = true;
    if (HasSound(m_head.streamKind))
        Tavlo_MP4Play_PlaySound(m_port); // without a sound device the picture plays on
    if (m_options.stream) {
        // The real-time mode wants the bytes as they would arrive: over the recording's
        // time (its whole seconds and the part of one that the count leaves out).
        const double seconds = double(m_fileSeconds) + 1.0;
        // With 3100000 bytes, a head end of 100000 and 29 s, the rate is 3000000 / 30 = 100000
        // bytes a second. The added second also keeps a recording of 0 s from dividing by zero,
        // and the min keeps the unsigned subtraction from wrapping.
        const double rate =
            m_options.realtime ? double(m_fileBytes - std::min(m_fileBytes, m_headEnd)) / seconds
                               : 0.0;
        if (!m_feeder.Start(m_port, m_options.path, m_headEnd, rate, error))
            return false;
    }
    return true;
}

void Session::SeekBy(int64_t ms)
{
    // Signed 64-bit, so that a step back may pass zero before it is clamped: 4000 - 10000 becomes
    // 0. At the other end, 25000 + 10000 in a 29 s recording becomes 29000.
    const int64_t now = int64_t(Tavlo_MP4Play_GetPlayedTimeEx(m_port));
    const int64_t last = int64_t(m_fileSeconds) * 1000;
    Tavlo_MP4Play_SetPlayedTimeEx(m_port, uint32_t(std::clamp<int64_t>(now + ms, 0, last)));
}

SnapshotNote Session::Apply(Command command)
{
    // Ok with an empty text: the main loop prints neither a note nor an error for it. A command
    // the player refuses also ends here, with m_state unchanged.
    const SnapshotNote nothing{true, {}};
    // Before Play and after Close no command reaches the port.
    if (!m_playing)
        return nothing;
    const bool file = !m_options.stream;
    PlayStatus& s = m_state;
    switch (command) {
    case Command::TogglePause:
        // The argument is the state wanted, 1 to pause and 0 to resume, and the flag flips only
        // when the player agrees.
        if (Tavlo_MP4Play_Pause(m_port, s.paused ? 0 : 1) == 1)
            s.paused = !s.paused;
        break;
    case Command::StepForward:
        if (Tavlo_MP4Play_OneByOne(m_port) == 1)
            s.paused = true; // a step holds the frame it shows
        break;
    case Command::StepBack:
        if (Tavlo_MP4Play_OneByOneBack(m_port) == 1)
            s.paused = true;
        break;
    case Command::Faster:
        // The speed is not tracked here; Query reads it back from the player.
        Tavlo_MP4Play_Fast(m_port);
        break;
    case Command::Slower:
        Tavlo_MP4Play_Slow(m_port);
        break;
    case Command::SeekForward:
    case Command::SeekBack:
        if (file)
            SeekBy(command == Command::SeekForward ? kSeekStepMs : -kSeekStepMs);
        break;
    case Command::First:
        if (file)
            Tavlo_MP4Play_SetCurrentFrameNum(m_port, 0);
        break;
    case Command::Last:
        // The total counts the frames behind the first, so it is the last one's number.
        if (file)
            Tavlo_MP4Play_SetCurrentFrameNum(m_port, m_totalFrames);
        break;
    case Command::ToggleFastBack:
        if (!file)
            break; // streams have no way back
        if (s.fastBack) {
            // Play leaves fast-back play and goes on forwards from there.
            if (Tavlo_MP4Play_Play(m_port, m_window) == 1)
                s.fastBack = s.paused = false;
        } else {
            // Cleared before the start, because the callback may come at any time after it and a
            // later reset could wipe out its mark.
            g_fastBackAtStart.store(false);
            if (Tavlo_MP4Play_FastBack(m_port, m_window, 0, &OnFastBackEnd) == 1) {
                s.fastBack = true;
                s.paused = false;
            }
        }
        break;
    case Command::ToggleZoom:
        if (Tavlo_MP4Play_LocalZoom(m_port, s.zoom ? 0 : 1, kZoomAt, kZoomAt, kZoomSize,
                                    kZoomSize) == 1)
            s.zoom = !s.zoom;
        break;
    case Command::Brighter:
    case Command::Darker: {
        // At level 17 Brighter asks for 17 again, so the value never leaves the range.
        const int32_t to = std::clamp(s.brightness + (command == Command::Brighter ? 1 : -1),
                                      kMinLevel, kMaxLevel);
        if (Tavlo_MP4Play_ChangeBright(m_port, to) == 1)
            s.brightness = to;
        break;
    }
    case Command::ToggleDefog:
        Toggle(m_port, s.defog, Tavlo_MP4Play_StartDefog, Tavlo_MP4Play_StoptDefog);
        break;
    case Command::ToggleStab:
        Toggle(m_port, s.stab, Tavlo_MP4Play_StartVideoStab, Tavlo_MP4Play_StopVideoStab);
        break;
    case Command::ToggleHD:
        Toggle(m_port, s.hd, Tavlo_MP4Play_StartHDReady, Tavlo_MP4Play_StopHDReady);
        break;
    case Command::Snapshot:
        // The one command that reports back: its note carries the path or the reason for failure.
        return m_tap->SnapshotNow();
    // The window loop acts on Quit itself and does not pass it on; the case completes the switch.
    case Command::Quit:
        break;
    }
    return nothing;
}

PlayStatus Session::Query() const
{
    PlayStatus s = m_state;
    s.stream = m_options.stream;
    s.realtime = m_options.realtime;
    // The callback's mark stays set after fast-back ends, so it counts only while fast-back is on.
    s.fastBackAtStart = s.fastBack && g_fastBackAtStart.load();
    s.playedSeconds = Tavlo_MP4Play_GetPlayedTime(m_port);
    s.frame = Tavlo_MP4Play_GetCurrentFrameNum(m_port);
    s.frameRate = Tavlo_MP4Play_GetCurrentFrameRate(m_port);
    Tavlo_MP4Play_GetPlaySpeed(m_port, &s.speed);
    // The queue has a meaning for streams, position and length for files. FormatStatus makes the
    // same split, so the fields left unset are not printed.
    if (s.stream) {
        s.queuedBytes = Tavlo_MP4Play_GetSourceBufferRemain(m_port);
    } else {
        s.position = Tavlo_MP4Play_GetPlayPos(m_port);
        s.fileSeconds = m_fileSeconds;
        s.totalFrames = m_totalFrames;
    }
    return s;
}

void Session::Close()
{
    // The feeder stops first, so that it no longer works on the port while play is stopped and the
    // stream closed.
    m_feeder.Stop();
    if (m_playing) {
        Tavlo_MP4Play_Stop(m_port);
        m_playing = false;
    }
    if (m_open) {
        // Must match how Open last opened the port. The flags make a second call, such as the
        // destructor's, pass over the player.
        if (m_options.stream)
            Tavlo_MP4Play_CloseStream(m_port);
        else
            Tavlo_MP4Play_CloseFile(m_port);
        m_open = false;
    }
    // The tap stays, with what it kept, until the session goes.
}

} // namespace tavlo_play
