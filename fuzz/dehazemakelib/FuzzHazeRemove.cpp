// Fuzzes MIVO_HazeRemove_Yuv420 with arbitrary sizes, strides and levels. Every
// plane and the output lie in allocations of exactly their stated size, so a
// read or write outside them is caught; the picture is processed once into a
// separate buffer and once in place, and the two must agree byte for byte.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "HazeRemoveApi.h"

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The library's refusal lines would flood the run's output.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    MIVO_HazeRemove_Init();
    MIVO_HazeRemove_Start(&g_handle);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    const uint8_t flags = in.Byte();
    // Mostly small pictures; now and then one around and above 1920 x 1080.
    const bool large = (flags & 0x7C) == 0x7C;
    const int width = in.Word() % (large ? 2050 : 130);
    const int height = in.Word() % (large ? 1100 : 130);
    const int yStride = width + int8_t(in.Byte());
    const int uvStride = width / 2 + int8_t(in.Byte());
    const int level = int8_t(in.Byte());

    if (flags & 0x80) { // a fresh engine now and then
        MIVO_HazeRemove_Stop(g_handle);
        g_handle = -1;
        MIVO_HazeRemove_Start(&g_handle);
    }
    MIVO_HazeRemove_SetDefogLevel(g_handle, level);

    // Negative strides are refused; their planes get empty allocations.
    const long long ySize = std::max(0LL, (long long)yStride * height);
    const long long cSize = std::max(0LL, (long long)uvStride * (height / 2));
    std::vector<uint8_t> whole = Bytes(ySize + 2 * cSize);
    for (size_t i = 0; i < whole.size(); ++i)
        whole[i] = in.size ? in.data[i % in.size] : uint8_t(i * 7);

    // The same picture in three exact planes and in one buffer laid out as out.
    std::vector<uint8_t> y = Bytes(ySize), u = Bytes(cSize), v = Bytes(cSize);
    std::memcpy(y.data(), whole.data(), size_t(ySize));
    std::memcpy(u.data(), whole.data() + ySize, size_t(cSize));
    std::memcpy(v.data(), whole.data() + ySize + cSize, size_t(cSize));
    std::vector<uint8_t> separate = whole;

    const unsigned char* py = (flags & 1) ? nullptr : y.data();
    uint8_t* pOut = (flags & 2) ? nullptr : separate.data();
    const int r1 = MIVO_HazeRemove_Yuv420(g_handle, py, u.data(), v.data(), pOut, width,
                                          height, yStride, uvStride);
    if (flags & 3)
        return 0;

    uint8_t* base = whole.data();
    const int r2 = MIVO_HazeRemove_Yuv420(g_handle, base, base + ySize, base + ySize + cSize,
                                          base, width, height, yStride, uvStride);
    if (r1 != r2 || separate != whole)
        std::abort();
    return 0;
}
