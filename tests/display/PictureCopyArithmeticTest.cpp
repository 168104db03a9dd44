// The picture copy on every path against the adjustment worked out byte by byte:
// random planes at full, half and quarter size, odd sizes and pitches, rows with and
// without padding, both chroma layouts, every brightness and contrast setting; every
// byte of the surface checked, those the copy must not touch included.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "display/PictureCopy.h"

using namespace tavlo;

namespace {

// Brightness, then contrast, as the settings define them.
uint8_t Reference(uint8_t byte, int32_t bright, int32_t contrast)
{
    int32_t p = byte;
    // Setting 8 is neutral and each step is worth 15, so 1 gives -105 and 17 gives +135. The
    // result is clamped before contrast sees it: at brightness 17 and contrast 1, 200 becomes 335,
    // then 255, then 159; without the first clamp it would end at 179.
    const int32_t b = (bright - 8) * 15;
    if (b != 0)
        p = std::clamp(p + b, 0, 255);
    if (contrast != 8) {
        const int32_t c = (contrast - 8) * 880;
        // Contrast turns around 128, which it leaves unchanged. At contrast 9, 50 gives -78 * 880
        // = -68640, which rounds down to -9 and yields 41; a plain division would stop at -8 and
        // yield 42.
        const int32_t product = (p - 128) * c;
        // A shift that rounds toward minus infinity, written as a division.
        const int32_t shifted = product >= 0 ? product / 8192 : -((-product + 8191) / 8192);
        p = std::clamp(p + shifted, 0, 255);
    }
    return uint8_t(p);
}

// Sizes of one picture and the surface it is copied to, with step as the expected distance between
// the source pixels taken.
struct Layout {
    const char* name;
    int32_t width, height, stride, outputType;
    int32_t surfaceWidth, surfaceHeight, pitch;
    int32_t step;
};

// Widths such as 131 leave a remainder after blocks of 16 or 32 bytes, and odd pitches such as 139
// make the rounding of the pitch visible. In full_surface_narrower the surface clips the picture.
const Layout kLayouts[] = {
    {"full_odd", 131, 67, 144, 0, 131, 67, 139, 1},
    {"full_surface_narrower", 200, 40, 200, 0, 170, 30, 176, 1},
    {"full_1080p_rows", 1920, 6, 1920, 0, 1920, 6, 1920, 1},
    {"half_odd", 133, 71, 160, 0, 66, 35, 70, 2},
    {"half_rows_without_padding", 134, 40, 134, 0, 67, 20, 68, 2},
    {"half_type1", 198, 50, 224, 1, 99, 25, 101, 2},
    {"quarter_odd", 141, 75, 150, 0, 35, 18, 37, 4},
    {"quarter_rows_without_padding", 140, 40, 140, 0, 35, 10, 36, 4},
    {"quarter_type1", 256, 64, 288, 1, 64, 16, 68, 4},
};

const char* PathName(CopyPath path)
{
    switch (path) {
    case CopyPath::Scalar:
        return "scalar";
    case CopyPath::Sse2:
        return "sse2";
    case CopyPath::Avx2:
        return "avx2";
    }
    return "?";
}

struct Case {
    Layout layout;
    CopyPath path;
};

class CopyArithmetic : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // The comparison relies on the CopyPath values being ordered from the least demanding path
        // to the most. Skipping in SetUp keeps the test body from running instructions the
        // processor does not have.
        if (GetParam().path > BestCopyPath())
            GTEST_SKIP() << "this processor lacks " << PathName(GetParam().path);
    }
};

TEST_P(CopyArithmetic, EverySettingGivesTheBytesOfTheByteByByteRule)
{
    const Layout l = GetParam().layout;
    // The seed depends on the layout alone, so every path gets the same bytes for a layout and a
    // failure can be repeated.
    std::mt19937 random(uint32_t(l.width * 7919 + l.height));
    const int32_t chromaStep = l.outputType == 1 ? l.stride : l.stride / 2;
    std::vector<uint8_t> y(size_t(l.stride) * size_t(l.height));
    std::vector<uint8_t> u(size_t(chromaStep) * size_t(l.height / 2)), v(u.size());
    for (auto* plane : {&y, &u, &v})
        for (auto& byte : *plane)
            byte = uint8_t(random());
    const PictureView picture{y.data(), u.data(), v.data(), l.width, l.height, l.stride, l.outputType};

    // The 64 bytes past the planes show a write that runs over the end.
    const size_t surfaceBytes = size_t(l.surfaceHeight) * size_t(l.pitch) * 3 / 2 + 64;
    // Rows advance by the pitch rounded down to a multiple of four, but the planes start at
    // offsets made from the unrounded pitch. For full_odd, rows are 136 and 68 bytes apart, V
    // starts at 67 * 139 = 9313 and U at 11641.
    const size_t lumaPitch = size_t(l.pitch) & ~size_t(3);
    const size_t chromaPitch = size_t(l.pitch / 2) & ~size_t(3);
    const size_t vAt = size_t(l.surfaceHeight) * size_t(l.pitch);
    const size_t uAt = vAt * 5 / 4;
    const int32_t k = l.step;
    // Counts round up before the surface limits them: 71 rows at step 2 give 36, cut to the
    // surface's 35.
    const int32_t rows = std::min((l.height + k - 1) / k, l.surfaceHeight);
    const int32_t cols = std::min((l.width + k - 1) / k, l.surfaceWidth);
    const int32_t chromaRows = std::min((l.height / 2 + k - 1) / k, l.surfaceHeight / 2);
    const int32_t chromaCols = std::min((l.width / 2 + k - 1) / k, l.surfaceWidth / 2);

    for (int32_t bright = 1; bright <= 17; ++bright) {
        for (int32_t contrast = 1; contrast <= 17; ++contrast) {
            // Both buffers start with the same fill byte, so any byte written outside the expected
            // pixels shows up as a difference.
            std::vector<uint8_t> want(surfaceBytes, 0xA5);
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t x = 0; x < cols; ++x)
                    want[size_t(r) * lumaPitch + size_t(x)] = Reference(
                        y[size_t(r * k) * size_t(l.stride) + size_t(x * k)], bright, contrast);
            for (int32_t r = 0; r < chromaRows; ++r)
                for (int32_t x = 0; x < chromaCols; ++x) {
                    // Chroma is thinned by the same step as luma, within its own plane, and is
                    // copied without brightness or contrast.
                    const size_t from = size_t(r * k) * size_t(chromaStep) + size_t(x * k);
                    want[vAt + size_t(r) * chromaPitch + size_t(x)] = v[from];
                    want[uAt + size_t(r) * chromaPitch + size_t(x)] = u[from];
                }
            std::vector<uint8_t> got(surfaceBytes, 0xA5);
            CopyPictureToSurface(picture, SurfaceView{got.data(), l.surfaceWidth, l.surfaceHeight, l.pitch},
                                 bright, contrast, GetParam().path);
            // The first difference is reported; the message reads through g and w only on failure,
            // when both point at a byte.
            const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin());
            ASSERT_TRUE(g == got.end())
                << "bright " << bright << ", contrast " << contrast << ": byte "
                << (g - got.begin()) << " is " << int(*g) << ", want " << int(*w);
        }
    }
}

// Nine layouts on three paths give 27 cases. Paths the processor lacks are listed too and skipped
// when run.
std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (const Layout& l : kLayouts)
        for (CopyPath path : {CopyPath::Scalar, CopyPath::Sse2, CopyPath::Avx2})
            cases.push_back(Case{l, path});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, CopyArithmetic, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.layout.name) + "_" +
                                    PathName(info.param.path);
                         });

} // namespace
