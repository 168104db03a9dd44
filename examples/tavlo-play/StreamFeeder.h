#pragma once
// Feeds a recording file to a stream port, as a device would send it: the bytes behind
// the file's head in runs, each run handed again while the port refuses it (its source
// buffer or frame queue full). At the real-time rate the runs leave no faster than the
// recording's bytes per second.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "FileHandle.h"
#include "Tavlo_PlaySDK.h"

namespace tavlo_play {

class StreamFeeder {
public:
    StreamFeeder() = default;
    ~StreamFeeder() { Stop(); }
    StreamFeeder(const StreamFeeder&) = delete;
    StreamFeeder& operator=(const StreamFeeder&) = delete;

    // Starts feeding the file from byte `from` on; bytesPerSecond 0 feeds as fast as
    // the port takes the runs. False with the reason when the file cannot be read.
    bool Start(uint32_t port, const std::string& path, uint64_t from, double bytesPerSecond,
               std::string& error);
    void Stop();
    // Every byte of the file has been taken (or the feed ended on a read error).
    bool Done() const { return m_done.load(); }

private:
    void Run(const FileHandle& file, uint64_t from, double bytesPerSecond);

    uint32_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Where the head ends in the file: the offset behind the first copy of head's 28 bytes.
// False when the file cannot be read or holds no such copy.
bool FindHeadEnd(const std::string& path, const SysHead& head, uint64_t& end);

} // namespace tavlo_play
