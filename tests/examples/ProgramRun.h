#pragma once
// Runs a program as its user would, from its path: arguments, environment changes and
// working folder given, standard output and error collected, every wait bounded.

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavlo::examples {

struct ProgramLaunch {
    std::string path;
    std::vector<std::string> args;
    // Variables set (a value) or removed (none) in the inherited environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::string cwd;
};

struct ProgramResult {
    int status = -1;     // the exit status, or 128 + the signal that ended it
    bool timedOut = false; // it was killed at the time limit
    std::string out;
    std::string err;
};

// A program running in the background.
class RunningProgram {
public:
    explicit RunningProgram(const ProgramLaunch& launch);
    ~RunningProgram(); // kills it if it still runs
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return m_pid > 0; }
    // What it has written so far.
    std::string Out() const;
    std::string Err() const;
    // Waits until its output holds text; false at the limit.
    bool WaitOut(const std::string& text, std::chrono::duration<double> limit) const;
    // Waits for its end, killing it at the limit.
    ProgramResult Wait(std::chrono::duration<double> limit);

private:
    void Collect(int fd, std::string& into);

    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = -1;
    mutable std::mutex m_mutex;
    std::string m_out, m_err; // under m_mutex
    std::thread m_outReader, m_errReader;
};

// Runs the program to its end (killed at the limit).
ProgramResult RunProgram(const ProgramLaunch& launch, std::chrono::duration<double> limit);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

} // namespace tavlo::examples
