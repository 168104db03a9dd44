// Fuzzes MIVO_VideoStab_Yuv420 with arbitrary sizes, strides and levels, a few
// pictures per input on a stabilizer that lives across inputs (so sizes change
// in mid-sequence), now and then a fresh one. Every plane and the output lie in
// allocations of exactly their stated size, so a read or write outside them is
// caught. The first picture of a fresh stabilizer must come out as it went in.
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VideoStabApi.h"

namespace {

EngineHandle g_handle = -1;

struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t Byte()
    {
        if (!size)
            return 0;
        --size;
        return *data++;
    }
    uint16_t Word() { return uint16_t(Byte() | Byte() << 8); }
};

std::vector<uint8_t> Bytes(long long n)
{
    return std::vector<uint8_t>(size_t(n > 0 ? n : 1));
}

void FreshStabilizer()
{
    MIVO_VideoStab_UnInit();
    MIVO_VideoStab_Init();
    g_handle = -1;
    MIVO_VideoStab_Start(&g_handle);
}

bool SameBlocks(const std::vector<uint8_t>& y, const std::vector<uint8_t>& u,
                const std::vector<uint8_t>& v, const std::vector<uint8_t>& out, int width,
                int height, int yStride, int uvStride)
{
    const size_t uOffset = size_t(yStride) * height;
    const size_t vOffset = uOffset + size_t(height / 2) * uvStride;
    for (int r = 0; r < height / 2 * 2; ++r)
        if (std::memcmp(&out[size_t(r) * yStride], &y[size_t(r) * yStride], size_t(width / 2 * 2)))
            return false;
    for (int r = 0; r < height / 2; ++r) {
        if (std::memcmp(&out[uOffset + size_t(r) * uvStride], &u[size_t(r) * uvStride],
                        size_t(width / 2)) ||
            std::memcmp(&out[vOffset + size_t(r) * uvStride], &v[size_t(r) * uvStride],
                        size_t(width / 2)))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The library's refusal lines would flood the run's output.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    // One processor: OpenCV's thread pool would spend more on waking its workers
    // for these small pictures than on the pictures, and the smoke shares the
    // machine with the tests.
    cpu_set_t one;
    CPU_ZERO(&one);
    const int cpu = sched_getcpu();
    CPU_SET(cpu >= 0 ? cpu : 0, &one);
    sched_setaffinity(0, sizeof one, &one);
    FreshStabilizer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    const uint8_t flags = in.Byte();
    // Mostly small pictures; now and then one that is decimated or packed at
    // half size.
    const bool large = (flags & 0x70) == 0x70;
    const int width = in.Word() % (large ? 1400 : 130);
    const int height = in.Word() % (large ? 800 : 130);
    const int yStride = width + int8_t(in.Byte());
    const int uvStride = width / 2 + int8_t(in.Byte());
    const int level = int8_t(in.Byte());
    const int pictures = 1 + in.Byte() % (large ? 3 : 8);
    const int motion = int8_t(in.Byte());

    const bool fresh = flags & 0x80;
    if (fresh)
        FreshStabilizer();
    MIVO_VideoStab_SetStabLevel(g_handle, level);

    const long long ySize = std::max(0LL, (long long)yStride * height);
    const long long cSize = std::max(0LL, (long long)uvStride * (height / 2));
    std::vector<uint8_t> y = Bytes(ySize), u = Bytes(cSize), v = Bytes(cSize);
    std::vector<uint8_t> out = Bytes(ySize + 2 * cSize);
    for (int k = 0; k < pictures; ++k) {
        // Each picture the input's bytes, moved along by the motion.
        const size_t shift = size_t(k) * size_t(motion + 128);
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = in.size ? in.data[(i + shift) % in.size] : uint8_t(i * 7 + k);
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = uint8_t(128 + (i + shift) % 31);
            v[i] = uint8_t(100 + (i * 3 + shift) % 57);
        }
        const unsigned char* py = (flags & 1) ? nullptr : y.data();
        unsigned char* pOut = (flags & 2) ? nullptr : out.data();
        const int r = MIVO_VideoStab_Yuv420(g_handle, py, u.data(), v.data(), width, height,
                                            yStride, uvStride, pOut);
        if (r != ENH_OK && r != ENH_ERR_PARAM && r != ENH_ERR_SYSTEM && r != ENH_ERR_NO_MEMORY)
            std::abort();
        if (fresh && k == 0 && r == ENH_OK && width < 1280 && height < 720 &&
            !SameBlocks(y, u, v, out, width, height, yStride, uvStride))
            std::abort();
    }
    return 0;
}
