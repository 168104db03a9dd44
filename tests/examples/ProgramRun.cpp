/*
 * Starts a program with fork and execve, gathers its output through two pipes and reaps it within
 * a time limit. The constructor prepares everything, forks and starts one reader thread per pipe;
 * these append to strings shared under a mutex, so output can be looked at while the program runs.
 * Wait or the destructor then reaps the process and joins the readers. m_reaped records that the
 * process id has been given up and must not be signalled again.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

extern char** environ;

namespace tavlo::examples {

namespace {

using Clock = std::chrono::steady_clock;

// Inherited entries that the launch changes are left out, then those with a value are added. A
// DISPLAY without a value thus disappears, and one with a value appears once.
std::vector<std::string> Environment(const ProgramLaunch& launch)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        for (const auto& [key, value] : launch.env)
            changed = changed || key == name;
        if (!changed)
            env.push_back(entry);
    }
    for (const auto& [key, value] : launch.env)
        if (value)
            env.push_back(key + "=" + *value);
    return env;
}

// The pointers lead into the given strings, which must outlive the list and stay unchanged. The
// null at the end is how execve finds the end.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

RunningProgram::RunningProgram(const ProgramLaunch& launch)
{
    int out[2], err[2];
    // The close-on-exec flag keeps these descriptors out of the programs started. A stray copy of
    // a write end would keep a reader from seeing the end of output. Copies made by dup2 do not
    // carry the flag, so the program keeps its standard streams.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        // m_pid stays -1, so Started() is false and Wait() returns at once with status -1.
        return;
    }
    // The argument and environment lists are built before the fork: other threads may be running,
    // and the child of such a process must not allocate memory.
    std::vector<std::string> argStrings{launch.path};
    argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> envStrings = Environment(launch);
    std::vector<char*> argv = Pointers(argStrings);
    std::vector<char*> envp = Pointers(envStrings);

    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // A program that reads its input sees the end at once instead of waiting on the terminal.
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, STDIN_FILENO);
        // The folder is changed first, so a relative program path is resolved from it. Status 126
        // means the folder could not be entered, 127 that the program could not be run. _exit
        // skips the exit handlers and buffered output copied from the parent.
        if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0)
            ::_exit(126);
        ::execve(launch.path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (m_pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return;
    }
    // Both pipes are drained at the same time, because a program blocks once a pipe is full and
    // would never end if only the other one were being read.
    m_outReader = std::thread([this, fd = out[0]] { Collect(fd, m_out); });
    m_errReader = std::thread([this, fd = err[0]] { Collect(fd, m_err); });
}

RunningProgram::~RunningProgram()
{
    // After reaping, the id may belong to another process, so it is not signalled. The kill comes
    // before the joins because the readers finish only when the write ends close.
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_outReader.joinable())
        m_outReader.join();
    if (m_errReader.joinable())
        m_errReader.join();
}

void RunningProgram::Collect(int fd, std::string& into)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means that every write end is closed, including those passed on to children of the
        // program.
        if (got <= 0)
            break;
        // The lock is taken after the read, so Out() and Err() never wait for the program to
        // write.
        std::lock_guard lock(m_mutex);
        into.append(buffer, size_t(got));
    }
    ::close(fd);
}

std::string RunningProgram::Out() const
{
    std::lock_guard lock(m_mutex);
    return m_out;
}

std::string RunningProgram::Err() const
{
    std::lock_guard lock(m_mutex);
    return m_err;
}

// The whole output so far is searched, so text written before the call counts too.
bool RunningProgram::WaitOut(const std::string& text, std::chrono::duration<double> limit) const
{
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
    do {
        if (Out().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < end);
    // One last look catches text that came during the final sleep.
    return Out().find(text) != std::string::npos;
}

ProgramResult RunningProgram::Wait(std::chrono::duration<double> limit)
{
    ProgramResult result;
    if (m_pid <= 0)
        return result;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
    // A program already reaped skips the loop and gives its stored status.
    while (!m_reaped) {
        int status = 0;
        const pid_t got = ::waitpid(m_pid, &status, WNOHANG);
        if (got == m_pid) {
            m_reaped = true;
            // Exit status 2 stays 2, while an end by SIGKILL (9) gives 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (Clock::now() >= end) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            // m_status is left at -1, so a run killed here differs from one that another signal
            // ended.
            m_reaped = true;
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The pipes close with the program (and whatever it started).
    if (m_outReader.joinable())
        m_outReader.join();
    if (m_errReader.joinable())
        m_errReader.join();
    result.status = m_status;
    result.out = Out();
    result.err = Err();
    return result;
}

ProgramResult RunProgram(const ProgramLaunch& launch, std::chrono::duration<double> limit)
{
    RunningProgram program(launch);
    return program.Wait(limit);
}

// An empty text gives no lines, "a\n" gives one, and an empty line in the middle is kept.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace tavlo::examples
