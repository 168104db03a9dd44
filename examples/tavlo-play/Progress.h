#pragma once
// The one-line progress display: redrawn in place on a terminal; elsewhere (a pipe,
// a log) a new line whenever the played second or a setting changes.

#include <chrono>
#include <cstdio>
#include <string>

#include "Session.h"

namespace tavlo_play {

// "00:12 / 00:30  40.0%  frame 300/750  speed +0  25 fps  bright 8  defog stab HD  zoom  paused"
std::string FormatStatus(const PlayStatus& status);

class ProgressLine {
public:
    explicit ProgressLine(std::FILE* out);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows the status (on a terminal at most a few times a second).
    void Show(const PlayStatus& status);
    // A line of its own above the progress line.
    void Note(const std::string& text);
    // A line on standard error, "tavlo-play: " and the text, above the progress line.
    void Error(const std::string& text);
    // The last status shown stays, and the line is ended.
    void Finish(const PlayStatus& status);

private:
    void Clear();
    void Redraw();

    std::FILE* m_out;
    bool m_terminal;
    bool m_drawn = false; // a progress line is on the terminal's current line
    std::string m_last;
    std::string m_lastKey; // the last line without what moves every frame
    uint32_t m_lastSecond = 0;
    std::chrono::steady_clock::time_point m_lastDraw{};
};

} // namespace tavlo_play
