// The BT.601 conversion of the display stand-in: every colour within a level of the
// exact one, and the SIMD paths byte for byte equal to the scalar one on random
// planes, odd sizes and odd corners.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/display/YuvToRgb.h"

namespace tavlo::test {
namespace {

using namespace platform::ddraw;

// The exact limited-range colour, 0x00RRGGBB.
uint32_t Exact(int32_t y, int32_t u, int32_t v)
{
    const double l = 255.0 / 219.0 * (y - 16);
    const double cb = 255.0 / 224.0 * (u - 128);
    const double cr = 255.0 / 224.0 * (v - 128);
    auto channel = [](double x) { return uint32_t(std::lround(std::clamp(x, 0.0, 255.0))); };
    const uint32_t r = channel(l + 1.402 * cr);
    const uint32_t g = channel(l - 0.344136 * cb - 0.714136 * cr);
    const uint32_t b = channel(l + 1.772 * cb);
    return r << 16 | g << 8 | b;
}

int32_t Distance(uint32_t a, uint32_t b)
{
    int32_t worst = (a >> 24) != (b >> 24) ? 256 : 0;
    for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)));
    return worst;
}

const char* Name(ConvertPath path)
{
    switch (path) {
    case ConvertPath::Scalar:
        return "scalar";
    case ConvertPath::Sse2:
        return "sse2";
    case ConvertPath::Avx2:
        return "avx2";
    case ConvertPath::Avx512:
        return "avx512";
    case ConvertPath::Avx512Vbmi:
        return "avx512vbmi";
    }
    return "?";
}

class ConvertPathTest : public ::testing::TestWithParam<ConvertPath> {
protected:
    void SetUp() override
    {
        if (GetParam() > BestConvertPath())
            GTEST_SKIP() << "this processor lacks " << Name(GetParam());
    }
};

// Every Y with every (U, V) pair: one row of the 256 luma values per pair.
TEST_P(ConvertPathTest, EveryColourIsWithinOneLevelOfBt601)
{
    std::vector<uint8_t> y(256), u(128), v(128);
    std::vector<uint32_t> out(256);
    for (int32_t i = 0; i < 256; ++i)
        y[size_t(i)] = uint8_t(i);
    int32_t worst = 0;
    for (int32_t cb = 0; cb < 256; ++cb) {
        for (int32_t cr = 0; cr < 256; ++cr) {
            std::fill(u.begin(), u.end(), uint8_t(cb));
            std::fill(v.begin(), v.end(), uint8_t(cr));
            const Yuv420Planes planes{y.data(), u.data(), v.data(), 256, 128};
            Yuv420ToRgb32(planes, 0, 0, 256, 1, reinterpret_cast<uint8_t*>(out.data()), 1024,
                          GetParam());
            for (int32_t l = 0; l < 256; ++l) {
                const int32_t d = Distance(out[size_t(l)], Exact(l, cb, cr));
                if (d > worst) {
                    worst = d;
                    ASSERT_LE(d, 1) << "Y " << l << " U " << cb << " V " << cr << ": " << std::hex
                                    << out[size_t(l)] << " want " << Exact(l, cb, cr);
                }
            }
        }
    }
}

struct Region {
    const char* name;
    int32_t planeWidth, planeHeight; // luma
    int32_t x, y, width, height;
    int32_t padding; // bytes behind each luma row (half as many behind chroma rows)
};

// Random planes, some with padding behind the rows and some without (so that a read
// past the last row shows under a memory checker); each region converted by the path
// and by the scalar path must give the same bytes, and nothing outside the region's
// rows is written.
TEST_P(ConvertPathTest, GivesTheScalarBytesOnRandomPlanes)
{
    const std::vector<Region> regions = {
        {"whole_1080p", 1920, 1080, 0, 0, 1920, 1080, 0},
        {"odd_size", 333, 177, 0, 0, 333, 177, 24},
        {"odd_size_tight", 333, 177, 0, 0, 333, 177, 0},
        {"odd_corner", 352, 288, 17, 33, 301, 201, 24},
        {"odd_corner_to_the_edges", 352, 288, 17, 33, 335, 255, 0},
        {"odd_corner_even_width", 352, 288, 1, 1, 64, 2, 24},
        {"narrow", 64, 48, 3, 5, 1, 7, 24},
        {"tails_of_every_length", 100, 40, 2, 0, 95, 40, 24},
    };
    std::mt19937 random(1234);
    for (const Region& r : regions) {
        SCOPED_TRACE(r.name);
        const size_t yPitch = size_t(r.planeWidth + r.padding);
        const size_t chromaPitch = size_t(r.planeWidth + 1) / 2 + size_t(r.padding / 2);
        const size_t chromaRows = size_t(r.planeHeight + 1) / 2;
        std::vector<uint8_t> y(yPitch * size_t(r.planeHeight)), u(chromaPitch * chromaRows),
            v(u.size());
        for (auto* plane : {&y, &u, &v})
            for (auto& byte : *plane)
                byte = uint8_t(random());
        const Yuv420Planes planes{y.data(), u.data(), v.data(), yPitch, chromaPitch};
        const size_t dstPitch = size_t(r.width) * 4 + 20;
        std::vector<uint8_t> want(dstPitch * size_t(r.height), 0xA5), got(want);
        Yuv420ToRgb32(planes, r.x, r.y, r.width, r.height, want.data(), dstPitch, ConvertPath::Scalar);
        Yuv420ToRgb32(planes, r.x, r.y, r.width, r.height, got.data(), dstPitch, GetParam());
        ASSERT_EQ(got, want);
        // The scalar rows themselves: each pixel from its own luma and the chroma of its
        // 2 x 2 block; the unused byte 0; the padding behind each row untouched.
        for (int32_t row = 0; row < r.height; row += std::max(1, r.height / 7)) {
            for (int32_t col = 0; col < r.width; ++col) {
                const int32_t sx = r.x + col, sy = r.y + row;
                uint32_t p = 0;
                std::memcpy(&p, &want[size_t(row) * dstPitch + size_t(col) * 4], 4);
                const size_t c = size_t(sy / 2) * chromaPitch + size_t(sx / 2);
                ASSERT_LE(Distance(p, Exact(y[size_t(sy) * yPitch + size_t(sx)], u[c], v[c])), 1)
                    << col << "," << row;
            }
            EXPECT_EQ(want[size_t(row) * dstPitch + size_t(r.width) * 4], 0xA5);
        }
    }
}

// A large picture into 64-byte aligned rows, which the AVX-512 paths stream out
// without reading the lines first: the scalar bytes all the same, the odd column of an
// odd corner (written apart) included.
TEST_P(ConvertPathTest, StreamedRowsGiveTheScalarBytes)
{
    constexpr int32_t kWidth = 1920, kHeight = 1080;
    std::mt19937 random(77);
    std::vector<uint8_t> y(size_t(kWidth) * kHeight), u(size_t(kWidth / 2) * (kHeight / 2)),
        v(u.size());
    for (auto* plane : {&y, &u, &v})
        for (auto& byte : *plane)
            byte = uint8_t(random());
    const Yuv420Planes planes{y.data(), u.data(), v.data(), size_t(kWidth), size_t(kWidth / 2)};
    const size_t pitch = size_t(kWidth) * 4;
    struct Freed {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    for (const auto& [x, yy] : {std::pair{0, 0}, std::pair{1, 1}}) {
        SCOPED_TRACE(x);
        const int32_t w = kWidth - x, h = kHeight - yy;
        std::unique_ptr<uint8_t, Freed> want(static_cast<uint8_t*>(std::aligned_alloc(64, pitch * kHeight)));
        std::unique_ptr<uint8_t, Freed> got(static_cast<uint8_t*>(std::aligned_alloc(64, pitch * kHeight)));
        std::memset(want.get(), 0xA5, pitch * kHeight);
        std::memset(got.get(), 0x5A, pitch * kHeight);
        Yuv420ToRgb32(planes, x, yy, w, h, want.get(), pitch, ConvertPath::Scalar);
        Yuv420ToRgb32(planes, x, yy, w, h, got.get(), pitch, GetParam());
        for (int32_t row = 0; row < h; ++row)
            ASSERT_EQ(std::memcmp(got.get() + size_t(row) * pitch, want.get() + size_t(row) * pitch,
                                  size_t(w) * 4),
                      0)
                << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ConvertPathTest,
                         ::testing::Values(ConvertPath::Scalar, ConvertPath::Sse2,
                                           ConvertPath::Avx2, ConvertPath::Avx512,
                                           ConvertPath::Avx512Vbmi),
                         [](const ::testing::TestParamInfo<ConvertPath>& info) {
                             return std::string(Name(info.param));
                         });

TEST(YuvToRgb, NothingIsWrittenForAnEmptyRegion)
{
    std::vector<uint8_t> y(64, 100), u(16, 90), v(16, 200);
    const Yuv420Planes planes{y.data(), u.data(), v.data(), 8, 4};
    std::vector<uint8_t> out(64, 0xA5);
    for (const auto& [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-1, 4}}) {
        Yuv420ToRgb32(planes, 0, 0, w, h, out.data(), 16);
        for (uint8_t byte : out)
            ASSERT_EQ(byte, 0xA5);
    }
}

} // namespace
} // namespace tavlo::test
