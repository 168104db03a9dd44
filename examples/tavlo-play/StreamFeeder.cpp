/*
 * Locates the payload of a recording and pushes it into a play port from a worker thread.
 * FindHeadEnd yields an offset that can serve as Start's `from`. Start ends any earlier feed,
 * opens the file and launches Run, which reads a run, waits until it is due and offers it until
 * the port takes it. Two atomic flags link the threads: Stop raises m_stop and joins, and Run
 * raises m_done as it ends.
 */
#include "StreamFeeder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "FileHandle.h"

namespace tavlo_play {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kRunBytes = 4096;
constexpr auto kRefusedPause = std::chrono::milliseconds(5);

// Reads up to size bytes at offset; the count, or -1 on an error.
ssize_t ReadAt(int fd, uint8_t* into, size_t size, uint64_t offset)
{
    // A read interrupted by a signal is repeated, so callers see only data, end of file (0) or a
    // real error.
    for (;;) {
        const ssize_t got = ::pread(fd, into, size, off_t(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace

bool FindHeadEnd(const std::string& path, const SysHead& head, uint64_t& end)
{
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid())
        return false;
    uint8_t wanted[sizeof(SysHead)];
    std::memcpy(wanted, &head, sizeof wanted);
    // Blocks overlap by the head's size less one, so a head across two blocks is found.
    constexpr size_t kBlock = 64 * 1024;
    std::vector<uint8_t> block(kBlock + sizeof wanted);
    uint64_t offset = 0;
    size_t carried = 0;
    for (;;) {
        const ssize_t got = ReadAt(file.Get(), block.data() + carried, kBlock, offset + carried);
        if (got <= 0)
            return false;
        const size_t have = carried + size_t(got);
        for (size_t i = 0; i + sizeof wanted <= have; ++i)
            if (std::memcmp(block.data() + i, wanted, sizeof wanted) == 0) {
                end = offset + i + sizeof wanted;
                return true;
            }
        // With a 28-byte head, a full first block of 65536 bytes leaves 27 carried and offset at
        // 65509, so the next read starts at 65536 and skips nothing.
        carried = std::min(have, sizeof wanted - 1);
        std::memmove(block.data(), block.data() + have - carried, carried);
        offset += have - carried;
    }
}

bool StreamFeeder::Start(uint32_t port, const std::string& path, uint64_t from,
                         double bytesPerSecond, std::string& error)
{
    // The old thread must be joined first: assigning to a joinable std::thread terminates the
    // program, and the old Run would share the flags reset below.
    Stop();
    auto file = std::make_shared<FileHandle>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file->Valid()) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    m_port = port;
    m_stop = false;
    m_done = false;
    // The lambda shares ownership of the handle, which therefore outlives this call.
    m_thread = std::thread([this, file, from, bytesPerSecond] { Run(*file, from, bytesPerSecond); });
    return true;
}

void StreamFeeder::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void StreamFeeder::Run(const FileHandle& file, uint64_t from, double bytesPerSecond)
{
    std::vector<uint8_t> run(kRunBytes);
    const Clock::time_point start = Clock::now();
    uint64_t sent = 0;
    while (!m_stop.load()) {
        const ssize_t got = ReadAt(file.Get(), run.data(), run.size(), from + sent);
        if (got <= 0)
            break;
        if (bytesPerSecond > 0) {
            // Due times count from the start, so one late run does not delay the rest: at 40960
            // bytes per second, the run after 40960 sent bytes is due at one second.
            const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(double(sent) / bytesPerSecond));
            // Sleeping in slices of at most 5 ms lets Stop end a long wait promptly.
            while (!m_stop.load() && Clock::now() < due)
                std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(),
                                                                      kRefusedPause));
        }
        while (!m_stop.load() &&
               Tavlo_MP4Play_InputData(m_port, run.data(), uint32_t(got)) != 1)
            std::this_thread::sleep_for(kRefusedPause);
        sent += uint64_t(got);
    }
    // Reached at end of file, on a read error and after Stop alike.
    m_done = true;
}

} // namespace tavlo_play
