/*
 * The luma adjustment is checked against worked examples, and the picture copy against source
 * planes filled with a known pattern. Source builds the planes and Surface a destination prefilled
 * with one byte value; both hand out views for CopyPictureToSurface and then serve as lookups by
 * column and row. Surface repeats the plane offsets and row pitches the copy must use, so a change
 * to that layout has to be made in its accessors as well. Separate tests fix the offsets as plain
 * numbers and cover the adjustment within a copy and a surface of no width.
 */
#include <gtest/gtest.h>

#include <vector>

#include "display/PictureCopy.h"

using namespace tavlo;

namespace {

// Brightness and contrast are settings here, with 8 as neutral; in and out are luma values.
struct AdjustCase {
    int32_t bright, contrast, in, out;
};

void PrintTo(const AdjustCase& c, std::ostream* os)
{
    *os << "bright " << c.bright << ", contrast " << c.contrast << ": " << c.in << " -> " << c.out;
}

class LumaAdjustment : public ::testing::TestWithParam<AdjustCase> {};

TEST_P(LumaAdjustment, BrightnessThenContrast)
{
    const auto c = GetParam();
    EXPECT_EQ(AdjustLuma(c.in, BrightnessOffset(c.bright), ContrastGain(c.contrast)), c.out);
}

// Contrast 9 has a gain of 880, applied to the distance from 128 and divided by 8192 rounding
// down: 16 gives -98560, hence -13 and 3. Contrast 1 has a negative gain and draws values toward
// the middle, so 0 becomes 96 and 255 becomes 159, while 128 stays put at either extreme.
INSTANTIATE_TEST_SUITE_P(
    Examples, LumaAdjustment,
    ::testing::Values(AdjustCase{8, 8, 0, 0}, AdjustCase{8, 8, 255, 255}, AdjustCase{8, 8, 77, 77},
                      AdjustCase{10, 8, 250, 255}, AdjustCase{10, 8, 100, 130},
                      AdjustCase{1, 8, 100, 0}, AdjustCase{8, 9, 200, 207}, AdjustCase{8, 9, 50, 41},
                      AdjustCase{8, 9, 16, 3}, AdjustCase{8, 1, 0, 96}, AdjustCase{8, 1, 255, 159},
                      AdjustCase{8, 1, 128, 128}, AdjustCase{8, 17, 128, 128},
                      AdjustCase{17, 17, 200, 255}),
    [](const auto& info) {
        const AdjustCase& c = info.param;
        return "bright" + std::to_string(c.bright) + "_contrast" + std::to_string(c.contrast) +
               "_" + std::to_string(c.in) + "_to_" + std::to_string(c.out);
    });

TEST(AdjustmentValues, OffsetAndGain)
{
    EXPECT_EQ(BrightnessOffset(1), -105);
    EXPECT_EQ(BrightnessOffset(17), 135);
    // The neutral setting gives 8, not the 0 that steps of 880 would suggest, and AdjustLuma must
    // treat it as no change. Used as a factor, it would turn 77 into 76, which the example with 77
    // rules out.
    EXPECT_EQ(ContrastGain(8), 8);
    EXPECT_EQ(ContrastGain(1), -6160);
    EXPECT_EQ(ContrastGain(17), 7920);
}

// A source picture whose every byte tells plane, row and column.
struct Source {
    int32_t width, height, stride, type;
    std::vector<uint8_t> y, u, v;

    // Stride and type are set before the body runs, as ChromaStep reads them to size the chroma
    // planes.
    Source(int32_t w, int32_t h, int32_t s, int32_t outputType)
        : width(w), height(h), stride(s), type(outputType)
    {
        y.resize(size_t(s) * size_t(h));
        // The loop runs over the stride, not the width, so padding bytes are filled by the same
        // rule.
        for (int32_t r = 0; r < h; ++r)
            for (int32_t x = 0; x < s; ++x)
                y[size_t(r) * size_t(s) + size_t(x)] = uint8_t(r * 31 + x * 7);
        const size_t rows = size_t(h / 2);
        u.resize(size_t(ChromaStep()) * rows);
        v.resize(size_t(ChromaStep()) * rows);
        for (size_t r = 0; r < rows; ++r)
            for (int32_t x = 0; x < ChromaStep(); ++x) {
                // The two chroma planes use different steps and starting values, so swapped planes
                // show at the very first sample: 1 in U, 2 in V.
                u[r * size_t(ChromaStep()) + size_t(x)] = uint8_t(r * 13 + size_t(x) * 5 + 1);
                v[r * size_t(ChromaStep()) + size_t(x)] = uint8_t(r * 11 + size_t(x) * 3 + 2);
            }
    }
    int32_t ChromaStep() const { return type == 1 ? stride : stride / 2; }
    // The view points into this object's vectors, so the Source must outlive it and the vectors
    // must not be resized meanwhile.
    PictureView View()
    {
        return PictureView{y.data(), u.data(), v.data(), width, height, stride, type};
    }
    uint8_t Y(int32_t x, int32_t r) const { return y[size_t(r) * size_t(stride) + size_t(x)]; }
    uint8_t U(int32_t x, int32_t r) const { return u[size_t(r) * size_t(ChromaStep()) + size_t(x)]; }
    uint8_t V(int32_t x, int32_t r) const { return v[size_t(r) * size_t(ChromaStep()) + size_t(x)]; }
};

// A destination with 64 spare bytes after its planes, filled with 0xA5 so that untouched bytes can
// be recognised.
struct Surface {
    int32_t width, height, pitch;
    std::vector<uint8_t> bits;

    Surface(int32_t w, int32_t h, int32_t p)
        : width(w), height(h), pitch(p), bits(size_t(h) * size_t(p) * 3 / 2 + 64, 0xA5)
    {
    }
    SurfaceView View() { return SurfaceView{bits.data(), width, height, pitch}; }
    // Pitch 109 gives luma rows 108 bytes apart, and chroma rows 52 apart, since 109 / 2 = 54 is
    // rounded down too.
    size_t LumaPitch() const { return size_t(pitch) & ~size_t(3); }
    size_t ChromaPitch() const { return size_t(pitch / 2) & ~size_t(3); }
    uint8_t Y(int32_t x, int32_t r) const { return bits[size_t(r) * LumaPitch() + size_t(x)]; }
    // V comes straight after height * pitch bytes of luma, using the unrounded pitch, and U
    // follows a quarter of that size later. At height 60 and pitch 109 they start at 6540 and
    // 8175.
    uint8_t V(int32_t x, int32_t r) const
    {
        return bits[size_t(height) * size_t(pitch) + size_t(r) * ChromaPitch() + size_t(x)];
    }
    uint8_t U(int32_t x, int32_t r) const
    {
        return bits[size_t(height) * size_t(pitch) * 5 / 4 + size_t(r) * ChromaPitch() + size_t(x)];
    }
};

struct CopyCase {
    const char* name;
    int32_t width, height, stride, type;
    int32_t surfaceWidth, surfaceHeight, pitch;
    int32_t step;
};

void PrintTo(const CopyCase& c, std::ostream* os)
{
    *os << c.name;
}

class PictureCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(PictureCopy, TakesEveryKthPixelIntoTheRightPlanes)
{
    const auto c = GetParam();
    Source src(c.width, c.height, c.stride, c.type);
    Surface dst(c.surfaceWidth, c.surfaceHeight, c.pitch);
    CopyPictureToSurface(src.View(), dst.View(), 8, 8);
    const int32_t k = c.step;
    // Rounding up keeps a last partial step, then the surface size limits the count.
    const int32_t rows = std::min((c.height + k - 1) / k, c.surfaceHeight);
    const int32_t cols = std::min((c.width + k - 1) / k, c.surfaceWidth);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t x = 0; x < cols; ++x)
            ASSERT_EQ(dst.Y(x, r), src.Y(x * k, r * k)) << x << "," << r;
    // Beyond the copied columns the surface is untouched.
    if (size_t(cols) < dst.LumaPitch()) {
        // The guard matters: when the copied columns fill the whole row pitch, this index would be
        // the first pixel of row 1, which the copy does write.
        EXPECT_EQ(dst.Y(cols, 0), 0xA5);
    }
    const int32_t crows = std::min((c.height / 2 + k - 1) / k, c.surfaceHeight / 2);
    const int32_t ccols = std::min((c.width / 2 + k - 1) / k, c.surfaceWidth / 2);
    for (int32_t r = 0; r < crows; ++r)
        for (int32_t x = 0; x < ccols; ++x) {
            ASSERT_EQ(dst.V(x, r), src.V(x * k, r * k)) << x << "," << r;
            ASSERT_EQ(dst.U(x, r), src.U(x * k, r * k)) << x << "," << r;
        }
}

// Only ratios of two and four thin the picture here. In ratio3_is_full the picture is three times
// the surface size, yet step 1 is expected, so the surface shows its top left 32 x 16 pixels.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureCopy,
    ::testing::Values(CopyCase{"d1_full_pitch768", 704, 576, 704, 0, 704, 576, 768, 1},
                      CopyCase{"half", 704, 576, 704, 0, 352, 288, 352, 2},
                      CopyCase{"half_type1", 704, 576, 768, 1, 352, 288, 384, 2},
                      CopyCase{"quarter", 704, 576, 704, 0, 176, 144, 176, 4},
                      CopyCase{"odd_pitch_rounds_down", 100, 60, 112, 0, 100, 60, 109, 1},
                      CopyCase{"surface_smaller_clips", 320, 240, 320, 0, 300, 200, 304, 1},
                      CopyCase{"odd_size", 33, 17, 48, 0, 33, 17, 36, 1},
                      CopyCase{"ratio3_is_full", 96, 48, 96, 0, 32, 16, 32, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PictureCopyLayout, PlaneOffsetsOfA704x576SurfaceWithPitch768)
{
    Source src(704, 576, 704, 0);
    Surface dst(704, 576, 768);
    CopyPictureToSurface(src.View(), dst.View(), 8, 8);
    // 576 * 768 = 442368 is the start of V, and five quarters of it, 552960, the start of U;
    // chroma rows are 384 bytes apart. These numbers do not go through Surface's accessors.
    EXPECT_EQ(dst.bits[442368], src.V(0, 0));
    EXPECT_EQ(dst.bits[442368 + 384], src.V(0, 1));
    EXPECT_EQ(dst.bits[552960], src.U(0, 0));
    EXPECT_EQ(dst.bits[552960 + 384 + 5], src.U(5, 1));
}

TEST(PictureCopyLayout, BrightnessAndContrastTouchLumaOnly)
{
    Source src(64, 32, 64, 0);
    Surface dst(64, 32, 64);
    CopyPictureToSurface(src.View(), dst.View(), 12, 3);
    // The expected luma comes from AdjustLuma itself, so this test ties the copy to that function,
    // whose values the examples above check.
    const int32_t b = BrightnessOffset(12), c = ContrastGain(3);
    for (int32_t r = 0; r < 32; ++r)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(dst.Y(x, r), AdjustLuma(src.Y(x, r), b, c));
    for (int32_t r = 0; r < 16; ++r)
        for (int32_t x = 0; x < 32; ++x) {
            ASSERT_EQ(dst.U(x, r), src.U(x, r));
            ASSERT_EQ(dst.V(x, r), src.V(x, r));
        }
}

TEST(PictureCopyLayout, NoSurfaceWidthCopiesNothing)
{
    Source src(16, 16, 16, 0);
    Surface dst(16, 16, 16);
    // Bits, height and pitch are all usable, so the zero width alone must stop the copy, chroma
    // included.
    CopyPictureToSurface(src.View(), SurfaceView{dst.bits.data(), 0, 16, 16}, 8, 8);
    for (uint8_t byte : dst.bits)
        ASSERT_EQ(byte, 0xA5);
}

} // namespace
