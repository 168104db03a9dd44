#include "platform/file/File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlo::platform {

File::~File()
{
    Close();
}

bool File::Open(const char* path)
{
    Close();
    if (path == nullptr)
        return false;
    // Without O_NONBLOCK a FIFO would hold the open until a writer came; only a
    // regular file has the size and positioned reads a reader needs.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_pos = 0;
    return true;
}

void File::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pos = 0;
}

uint64_t File::Size() const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_size < 0)
        return 0;
    return uint64_t(st.st_size);
}

int64_t File::Read(void* buffer, uint32_t count)
{
    if (m_fd < 0)
        return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    uint64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_fd, out + done, count - done, off_t(uint64_t(m_pos) + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (done == 0)
                return -1;
            break;
        }
        if (n == 0)
            break;
        done += uint64_t(n);
    }
    // Bytes read from below 2^32 never carry the position past it by more than
    // the count, and the reader never asks beyond; clamp for safety all the same.
    const uint64_t end = uint64_t(m_pos) + done;
    m_pos = end > UINT32_MAX ? UINT32_MAX : uint32_t(end);
    return int64_t(done);
}

bool File::Skip(uint64_t delta)
{
    const uint64_t end = uint64_t(m_pos) + delta;
    if (end > UINT32_MAX)
        return false;
    m_pos = uint32_t(end);
    return true;
}

} // namespace tavlo::platform
