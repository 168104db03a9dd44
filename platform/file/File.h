#pragma once
// A read-only file handle with its own 32-bit position, as the recording reader
// uses them: several handles on one path move independently, reads never block on
// one another, and a move that would pass 2^32 - 1 cannot be made.

#include <cstdint>

namespace tavlo::platform {

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing regular file for reading; other openers may read and write it.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // The size now, in bytes (not limited to 32 bits); 0 when unknown.
    uint64_t Size() const;

    // Reads up to count bytes at the position and moves behind them. The bytes
    // read (fewer only at the end of the file), or -1 on an error.
    int64_t Read(void* buffer, uint32_t count);

    uint32_t Position() const { return m_pos; }
    void SetPosition(uint32_t position) { m_pos = position; }
    // Moves forward; false, and no move, when the position would pass 2^32 - 1.
    bool Skip(uint64_t delta);

private:
    int m_fd = -1;
    uint32_t m_pos = 0;
};

} // namespace tavlo::platform
