#include "display/BmpWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace tavlo {

namespace {

// Fixed-point factors with 20 fractional bits.
constexpr int32_t kCrToRed = 1441792;   // 1.375
constexpr int32_t kCbToGreen = 360448;  // 0.34375
constexpr int32_t kCrToGreen = 737280;  // 0.703125
constexpr int32_t kCbToBlue = 1818624;  // 1.734375

// The file and information headers.
constexpr uint32_t kHeadBytes = 54;

// The largest picture whose pixel data a 32-bit BMP size field can describe.
constexpr int64_t kMaxPixelBytes = 0x7FFFFFFF - kHeadBytes;

inline uint8_t Clamp255(int32_t v)
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

int32_t RowBytes(int32_t width)
{
    return ((24 * width + 31) / 32) * 4;
}

void PutLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Picture row j becomes row h - 1 - j of the pixel rows, rows rowBytes apart and
// padded with zeros, in pixel pairs sharing one chroma sample.
void ConvertToBgr(const uint8_t* picture, int32_t w, int32_t h, size_t rowBytes, uint8_t* bgr)
{
    const PackedLayout layout = PackedLayoutFor(w, h);
    const uint8_t* cr = picture + layout.crOffset;
    const uint8_t* cb = picture + layout.cbOffset;
    const size_t lastChromaColumn = layout.chromaRowBytes - 1;
    const size_t lastChromaRow = layout.chromaRows - 1;
    for (int32_t j = 0; j < h; ++j) {
        const uint8_t* luma = picture + size_t(j) * size_t(w);
        const size_t chromaRow = std::min(size_t(j / 2), lastChromaRow) * layout.chromaRowBytes;
        uint8_t* out = bgr + size_t(h - 1 - j) * rowBytes;
        std::memset(out + size_t(w) * 3, 0, rowBytes - size_t(w) * 3);
        for (int32_t x = 0; x < w; x += 2) {
            const size_t c = chromaRow + std::min(size_t(x / 2), lastChromaColumn);
            const int32_t vr = int32_t(cr[c]) - 128;
            const int32_t ub = int32_t(cb[c]) - 128;
            const int32_t r = (vr * kCrToRed) >> 20;
            const int32_t g = ((ub * kCbToGreen) >> 20) + ((vr * kCrToGreen) >> 20);
            const int32_t b = (ub * kCbToBlue) >> 20;
            const int32_t pairEnd = std::min(x + 2, w);
            for (int32_t i = x; i < pairEnd; ++i) {
                const int32_t y = luma[i];
                out[3 * i + 0] = Clamp255(y + b);
                out[3 * i + 1] = Clamp255(y - g);
                out[3 * i + 2] = Clamp255(y + r);
            }
        }
    }
}

void PutHeader(uint8_t* head, int32_t width, int32_t height, uint32_t pixelBytes)
{
    std::memset(head, 0, kHeadBytes);
    head[0] = 'B';
    head[1] = 'M';
    PutLe32(head + 2, kHeadBytes + pixelBytes);
    PutLe32(head + 10, kHeadBytes);
    PutLe32(head + 14, 40);
    PutLe32(head + 18, uint32_t(width));
    PutLe32(head + 22, uint32_t(height));
    PutLe16(head + 26, 1);
    PutLe16(head + 28, 24);
    PutLe32(head + 34, pixelBytes);
    PutLe32(head + 38, 3780);
    PutLe32(head + 42, 3780);
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// The file at path, made new when nothing is there (and then known as this call's
// own) or an existing one overwritten from its start.
struct OutputFile {
    int fd = -1;
    bool created = false;
    struct stat made{};

    explicit OutputFile(const char* path)
    {
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created = ::fstat(fd, &made) == 0 && S_ISREG(made.st_mode);
            return;
        }
        if (errno == EEXIST)
            fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    ~OutputFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Close()
    {
        const int closing = fd;
        fd = -1;
        return ::close(closing) == 0;
    }

    // After a failed write: a file this call made goes again, as long as the path
    // still names that regular file; whatever else the path names is left alone.
    void RemoveIfOwn(const char* path) const
    {
        struct stat now{};
        if (created && ::lstat(path, &now) == 0 && S_ISREG(now.st_mode) &&
            now.st_dev == made.st_dev && now.st_ino == made.st_ino)
            ::unlink(path);
    }
};

// Writes the whole file in one pass; on any failure a short file of this call's own
// making is removed.
bool WriteFileBytes(const char* path, const uint8_t* bytes, size_t size)
{
    OutputFile file(path);
    if (file.fd < 0)
        return false;
    const bool written = WriteAll(file.fd, bytes, size);
    const bool closed = file.Close();
    if (written && closed)
        return true;
    file.RemoveIfOwn(path);
    return false;
}

} // namespace

PackedLayout PackedLayoutFor(int32_t width, int32_t height)
{
    PackedLayout l{};
    l.lumaBytes = size_t(width) * size_t(height);
    l.chromaRowBytes = size_t(width / 2);
    l.chromaRows = size_t(height / 2);
    l.crOffset = l.lumaBytes;
    l.cbOffset = l.crOffset + l.chromaRowBytes * l.chromaRows;
    l.totalBytes = l.cbOffset + l.chromaRowBytes * l.chromaRows;
    return l;
}

int32_t WriteBmpFile(const char* path, const uint8_t* picture, int32_t width, int32_t height)
{
    if (!path || !picture || width < 2 || height < 2)
        return -1;
    const int32_t rowBytes = RowBytes(width);
    const int64_t pixelBytes = int64_t(rowBytes) * height;
    if (width > (0x7FFFFFFF - 31) / 24 || pixelBytes > kMaxPixelBytes)
        return -1;

    const size_t fileBytes = kHeadBytes + size_t(pixelBytes);
    std::unique_ptr<uint8_t[]> file(new (std::nothrow) uint8_t[fileBytes]);
    if (!file)
        return -1;
    PutHeader(file.get(), width, height, uint32_t(pixelBytes));
    ConvertToBgr(picture, width, height, size_t(rowBytes), file.get() + kHeadBytes);
    return WriteFileBytes(path, file.get(), fileBytes) ? 0 : -1;
}

} // namespace tavlo
