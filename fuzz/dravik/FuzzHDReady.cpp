// Fuzzes MIVO_HDReady_Yuv420 with arbitrary sizes, strides, grades and null
// planes. Every plane and the output lie in allocations of exactly their stated
// size, so a read or write outside them is caught. Each picture is processed
// into a separate buffer and in place; an accepted picture must give the plain
// model's bytes both ways, a refused one must leave the output as it was.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DravikModel.h"
#include "HDReadyApi.h"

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

int GradeOf(int level)
{
    return level == 1 ? 2 : level == 3 ? 7 : 5;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The library's refusal lines would flood the run's output.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    MIVO_HDReady_Init();
    MIVO_HDReady_Start(&g_handle);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    const uint8_t flags = in.Byte();
    // Mostly small pictures; now and then one around 1920 x 1080.
    const bool large = (flags & 0x7C) == 0x7C;
    const int width = in.Word() % (large ? 2050 : 130);
    const int height = in.Word() % (large ? 1100 : 130);
    const int yStride = width + int8_t(in.Byte());
    const int uvStride = width / 2 + int8_t(in.Byte());
    const int level = int8_t(in.Byte());
    if (MIVO_HDReady_SetEnhanceGrade(g_handle, level) != ENH_OK)
        std::abort();

    // Negative strides are refused; their planes get one-byte allocations.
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
    std::vector<uint8_t> separate(whole.size(), 0xC3);
    const std::vector<uint8_t> before = separate;

    const unsigned char* py = (flags & 1) ? nullptr : y.data();
    const unsigned char* pv = (flags & 2) ? nullptr : v.data();
    const bool accepted = !(flags & 3) && width >= 0 && height >= 0 && yStride >= width &&
                          uvStride >= width / 2;
    const int r1 = MIVO_HDReady_Yuv420(g_handle, py, u.data(), pv, width, height, yStride,
                                       uvStride, separate.data());
    if ((r1 == ENH_OK) != accepted)
        std::abort();
    if (!accepted) {
        if (r1 != ENH_ERR_PARAM || separate != before)
            std::abort();
        return 0;
    }

    const hd_model::Layout layout{width, height, yStride, uvStride};
    std::vector<uint8_t> expected = before;
    hd_model::Enhance(layout, whole, GradeOf(level), false, expected);
    if (separate != expected)
        std::abort();

    std::vector<uint8_t> inPlace = whole;
    uint8_t* base = inPlace.data();
    if (MIVO_HDReady_Yuv420(g_handle, base, base + ySize, base + ySize + cSize, width, height,
                            yStride, uvStride, base) != ENH_OK)
        std::abort();
    expected = whole;
    hd_model::Enhance(layout, whole, GradeOf(level), true, expected);
    if (inPlace != expected)
        std::abort();
    return 0;
}
