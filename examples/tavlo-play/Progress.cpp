/*
 * Formats a PlayStatus as one line and keeps it current on the output. On a terminal Show
 * overwrites the line in place, and Note and Error clear it, print their text and draw it again
 * below. Elsewhere Show appends a line when the second or a setting changes. m_drawn tells whether
 * an unfinished line stands on the terminal, and Clear, Redraw and the destructor rely on it.
 */
#include "Progress.h"

#include <unistd.h>

#include <cstdio>

namespace tavlo_play {

namespace {

// Limits redraws on a terminal; log output does not use it.
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

// Hours appear only when needed: 75 gives 01:15 and 3725 gives 1:02:05.
std::string ClockText(uint32_t seconds)
{
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(text, sizeof text, "%02u:%02u", seconds / 60, seconds % 60);
    return text;
}

} // namespace

std::string FormatStatus(const PlayStatus& s)
{
    char text[256];
    std::string line;
    if (s.stream) {
        std::snprintf(text, sizeof text, "%s %s  frame %u  queued %u B", s.realtime ? "live" : "stream",
                      ClockText(s.playedSeconds).c_str(), s.frame, s.queuedBytes);
    } else {
        // The position is a fraction, so 0.4 is printed as 40.0%, padded to keep the columns
        // still.
        std::snprintf(text, sizeof text, "%s / %s  %5.1f%%  frame %u/%u", ClockText(s.playedSeconds).c_str(),
                      ClockText(s.fileSeconds).c_str(), double(s.position) * 100.0, s.frame,
                      s.totalFrames);
    }
    line = text;
    std::snprintf(text, sizeof text, "  speed %+d  %u fps  bright %d", s.speed, s.frameRate,
                  s.brightness);
    line += text;
    if (s.defog || s.stab || s.hd) {
        line += " ";
        if (s.defog)
            line += " defog";
        if (s.stab)
            line += " stab";
        if (s.hd)
            line += " HD";
    }
    if (s.zoom)
        line += "  zoom";
    if (s.fastBack)
        line += s.fastBackAtStart ? "  fast-back (at the start)" : "  fast-back";
    if (s.paused)
        line += "  paused";
    return line;
}

ProgressLine::ProgressLine(std::FILE* out) : m_out(out), m_terminal(::isatty(::fileno(out)) == 1)
{
}

ProgressLine::~ProgressLine()
{
    // Ends a line still standing when Finish was not called. Finish leaves m_drawn false, so no
    // blank line follows it.
    if (m_drawn)
        std::fputc('\n', m_out);
    std::fflush(m_out);
}

void ProgressLine::Clear()
{
    if (m_terminal && m_drawn) {
        // Back to the first column, then erase to the end of the line.
        std::fputs("\r\033[K", m_out);
        m_drawn = false;
    }
}

void ProgressLine::Show(const PlayStatus& status)
{
    const std::string line = FormatStatus(status);
    if (m_terminal) {
        const auto now = std::chrono::steady_clock::now();
        if (line == m_last && m_drawn)
            return;
        // A skipped line is not stored in m_last, so a later call still sees it as new and draws
        // it.
        if (m_drawn && now - m_lastDraw < kRedrawEvery)
            return;
        Clear();
        std::fputs(line.c_str(), m_out);
        m_drawn = true;
        m_lastDraw = now;
    } else {
        // A log line per played second, or when anything but the frame count moved.
        const bool sameSecond = status.playedSeconds == m_lastSecond && !m_last.empty();
        // With the moving fields zeroed, two statuses compare equal unless a setting or the second
        // changed. Frames 300 and 301 within one second print once, but a pause between them
        // prints at once.
        PlayStatus settled = status;
        settled.frame = 0;
        settled.position = 0;
        settled.frameRate = 0;
        settled.queuedBytes = 0;
        const std::string key = FormatStatus(settled);
        if (sameSecond && key == m_lastKey)
            return;
        std::fprintf(m_out, "%s\n", line.c_str());
        m_lastKey = key;
    }
    m_last = line;
    m_lastSecond = status.playedSeconds;
    // The terminal line has no newline, so without a flush it could sit in the buffer.
    std::fflush(m_out);
}

void ProgressLine::Note(const std::string& text)
{
    Clear();
    std::fprintf(m_out, "%s\n", text.c_str());
    Redraw();
}

void ProgressLine::Error(const std::string& text)
{
    Clear();
    // The erase must reach the terminal before the text does, since standard error is a separate
    // stream.
    std::fflush(m_out);
    std::fprintf(stderr, "tavlo-play: %s\n", text.c_str());
    Redraw();
}

void ProgressLine::Redraw()
{
    // Nothing to put back before the first Show, nor in a log, where the status lines already
    // stand above.
    if (m_terminal && !m_last.empty()) {
        std::fputs(m_last.c_str(), m_out);
        m_drawn = true;
    }
    std::fflush(m_out);
}

void ProgressLine::Finish(const PlayStatus& status)
{
    const std::string line = FormatStatus(status);
    Clear();
    // The log already ends with this very line; on a terminal it was just cleared and has to be
    // printed again.
    if (!m_terminal && line == m_last) {
        std::fflush(m_out);
        return;
    }
    std::fprintf(m_out, "%s\n", line.c_str());
    m_last = line;
    std::fflush(m_out);
}

} // namespace tavlo_play
