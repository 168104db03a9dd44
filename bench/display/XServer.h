#pragma once
// The X server the display benchmarks draw on: windows made by the benchmark's own
// connection, as a viewer makes them, and the server's CPU time, read from /proc
// (the server's process id is in the display's lock file).

#include <X11/Xlib.h>

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TavloPlatform.h"

namespace tavlo::bench {

class XServer {
public:
    XServer() : m_display(std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr)
    {
        const char* name = std::getenv("DISPLAY");
        if (m_display && name && name[0] == ':') {
            std::ifstream lock("/tmp/.X" + std::string(name + 1).substr(0, std::string(name + 1).find('.')) + "-lock");
            long pid = 0;
            if (lock >> pid)
                m_pid = pid_t(pid);
        }
    }
    ~XServer()
    {
        if (!m_display)
            return;
        DestroyWindows();
        XCloseDisplay(m_display);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Usable() const { return m_display != nullptr; }

    // A mapped top-level window; 0 without a server.
    TAVLO_HWND MakeWindow(int x, int y, unsigned width, unsigned height)
    {
        if (!m_display)
            return 0;
        const Window w = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), x, y, width,
                                             height, 0, 0, 0);
        XMapWindow(m_display, w);
        XSync(m_display, False);
        m_windows.push_back(w);
        return TAVLO_HWND(w);
    }

    void DestroyWindows()
    {
        for (Window w : m_windows)
            XDestroyWindow(m_display, w);
        m_windows.clear();
        XSync(m_display, False);
    }

    // The server's user and system time; negative when it cannot be read.
    double CpuSeconds() const
    {
        if (m_pid <= 0)
            return -1;
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return -1;
        // The fields after the command's closing parenthesis; utime and stime are the
        // 12th and 13th of them.
        std::string rest = line.substr(line.rfind(')') + 2);
        std::vector<std::string> fields;
        size_t at = 0;
        while (fields.size() < 13) {
            const size_t end = rest.find(' ', at);
            fields.push_back(rest.substr(at, end - at));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        if (fields.size() < 13)
            return -1;
        const double ticks = double(sysconf(_SC_CLK_TCK));
        return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
    }

private:
    Display* m_display;
    pid_t m_pid = 0;
    std::vector<Window> m_windows;
};

} // namespace tavlo::bench
