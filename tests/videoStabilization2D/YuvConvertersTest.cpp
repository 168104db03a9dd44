// The four converters between planar 4:2:0 pictures and packed 3-byte pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VideoStabTestSupport.h"
#include "YuvConverters.h"

using namespace mivo_videostab;
using stab_test::Picture;

namespace {

// The frame borrows the picture's planes without copying them, so p must outlive it, and a
// converter writing through the frame changes p itself.
Yuv420Frame FrameOf(Picture& p)
{
    return Yuv420Frame{p.y(), p.u(), p.v(), p.width, p.height, p.yStride, p.uvStride};
}

// One picture size, with the number of extra bytes added to each luma and chroma row to make the
// stride longer than the row.
struct SizeCase {
    const char* name;
    int width, height, yPad, uvPad;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PackTest : public testing::TestWithParam<SizeCase> {};

TEST_P(PackTest, FullSizeGivesEveryPixelTheChromaOfItsBlock)
{
    const auto& c = GetParam();
    // For OddWidth the luma stride is 17 + 2 = 19 and the chroma stride 17 / 2 + 1 = 9, so a
    // converter that confused width with stride would read the wrong samples.
    Picture pic(c.width, c.height, c.width + c.yPad, c.width / 2 + c.uvPad);
    pic.FillNoise(21);
    const Yuv420Frame f = FrameOf(pic);
    const int step = c.width * 3;
    // The buffer holds exactly the rows needed, for example 51 * 13 = 663 bytes for BothOdd, and
    // its full size is passed as the capacity.
    std::vector<uint8_t> packed(size_t(step) * c.height, 0xEE);
    ASSERT_EQ(yuv420ToPackedYuv(packed.data(), int(packed.size()), step, &f), 0);
    // An odd last column or row takes the chroma of the block beside it.
    const int lastI = c.height / 2 - 1;
    // With width 17 there are 8 chroma columns, so lastJ is 7; pixel column 16 would ask for
    // column 8 and is held at 7.
    const int lastJ = c.width / 2 - 1;
    for (int r = 0; r < c.height; ++r)
        for (int col = 0; col < c.width; ++col) {
            const uint8_t* px = &packed[size_t(r) * step + 3 * size_t(col)];
            const int i = std::min(r / 2, lastI);
            const int j = std::min(col / 2, lastJ);
            ASSERT_EQ(px[0], pic.Y(r, col)) << r << ", " << col;
            ASSERT_EQ(px[1], pic.U(i, j)) << r << ", " << col;
            ASSERT_EQ(px[2], pic.V(i, j)) << r << ", " << col;
        }
}

TEST_P(PackTest, HalfSizeGivesTheMeanOfEachBlock)
{
    const auto& c = GetParam();
    Picture pic(c.width, c.height, c.width + c.yPad, c.width / 2 + c.uvPad);
    pic.FillNoise(22);
    const Yuv420Frame f = FrameOf(pic);
    // Odd sizes round down: 17 x 13 gives 8 x 6 output pixels, and the last luma column and row
    // contribute to none of them.
    const int cols = c.width / 2, rows = c.height / 2, step = cols * 3;
    std::vector<uint8_t> packed(size_t(step) * rows);
    ASSERT_EQ(yuv420ToPackedYuvHalf(packed.data(), int(packed.size()), step, &f), 0);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const uint8_t* px = &packed[size_t(i) * step + 3 * size_t(j)];
            const int sum = pic.Y(2 * i, 2 * j) + pic.Y(2 * i, 2 * j + 1) +
                            pic.Y(2 * i + 1, 2 * j) + pic.Y(2 * i + 1, 2 * j + 1);
            // The shift rounds the mean down: samples 1, 2, 2, 2 add up to 7 and give 1, not 2.
            ASSERT_EQ(px[0], sum >> 2);
            ASSERT_EQ(px[1], pic.U(i, j));
            ASSERT_EQ(px[2], pic.V(i, j));
        }
}

// Every luma sample, an odd last row or column too; chroma from the whole blocks.
TEST_P(PackTest, UnpackingWritesEveryLumaSample)
{
    const auto& c = GetParam();
    const int step = c.width * 3;
    std::vector<uint8_t> packed(size_t(step) * c.height);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    cv::RNG rng(23);
    for (auto& b : packed)
        b = uint8_t(rng.uniform(0, 256));
    // The known fill value lets the padding check at the end tell an untouched byte from a written
    // one.
    Picture out(c.width, c.height, c.width + c.yPad, c.width / 2 + c.uvPad, 0x5A);
    const Yuv420Frame f = FrameOf(out);
    // The sizes go in as height, then width, the reverse of the order in Picture and SizeCase.
    ASSERT_EQ(packedYuvToYuv420(&f, packed.data(), c.height, c.width, step), 0);
    auto px = [&](int r, int col) { return &packed[size_t(r) * step + 3 * size_t(col)]; };
    for (int r = 0; r < c.height; ++r)
        for (int col = 0; col < c.width; ++col)
            ASSERT_EQ(out.Y(r, col), px(r, col)[0]) << r << ", " << col;
    for (int i = 0; i < c.height / 2; ++i)
        for (int j = 0; j < c.width / 2; ++j) {
            // Chroma is picked from single pixels, not averaged, and U and V come from different
            // rows: block (1, 2) takes U from pixel (2, 4) and V from pixel (3, 4).
            ASSERT_EQ(out.U(i, j), px(2 * i, 2 * j)[1]);     // top-left
            ASSERT_EQ(out.V(i, j), px(2 * i + 1, 2 * j)[2]); // bottom-left
        }
    // Padding beyond each row stays as it was.
    if (c.yPad > 0) {
        // This is the first byte after row 0's samples. Without padding the same offset would be
        // the first sample of row 1, hence the condition.
        EXPECT_EQ(out.y()[size_t(c.width)], 0x5A);
    }
}

// The names become test name suffixes, so they must be unique and contain only letters, digits or
// underscores. Smallest is the least size accepted, since the refusal test below expects a width
// or height of 1 to fail.
INSTANTIATE_TEST_SUITE_P(Sizes, PackTest,
                         testing::Values(SizeCase{"Even", 16, 12, 0, 0},
                                         SizeCase{"EvenPadded", 16, 12, 5, 3},
                                         SizeCase{"OddWidth", 17, 12, 2, 1},
                                         SizeCase{"OddHeight", 16, 13, 0, 0},
                                         SizeCase{"BothOdd", 17, 13, 3, 2},
                                         SizeCase{"Smallest", 2, 2, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YuvConvertersTest, PlanesOfEqualSize)
{
    // Nine pixels take 27 bytes; the other 4 are row padding that the converter has to step over.
    const int w = 9, h = 5, step = 27 + 4;
    std::vector<uint8_t> packed(size_t(step) * h);
    // As 13 is odd, any 256 consecutive bytes all differ modulo 256, so a wrong channel or a
    // neighbouring pixel shows up as a mismatch.
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] = uint8_t(i * 13 + 7);
    // Three planes of w x h each: luma stride 12, chroma stride 10.
    std::vector<uint8_t> y(12 * h, 0), u(10 * h, 0), v(10 * h, 0);
    // Here the chroma planes are as large as the luma plane, so the chroma stride of 10 covers a
    // full row of 9 samples rather than half a row.
    const Yuv420Frame f{y.data(), u.data(), v.data(), w, h, 12, 10};
    ASSERT_EQ(packedYuvToPlanes(&f, packed.data(), h, w, step), 0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const uint8_t* px = &packed[size_t(r) * step + 3 * size_t(c)];
            EXPECT_EQ(y[size_t(r) * 12 + c], px[0]);
            EXPECT_EQ(u[size_t(r) * 10 + c], px[1]);
            EXPECT_EQ(v[size_t(r) * 10 + c], px[2]);
        }
}

TEST(YuvConvertersTest, RefusalsWriteNothing)
{
    Picture pic(8, 6);
    pic.FillNoise(24);
    // Exactly the 24 * 6 = 144 bytes that the 8 x 6 picture needs, so one byte less is already too
    // small.
    std::vector<uint8_t> packed(8 * 6 * 3, 0x11);
    const auto untouched = packed;
    const Yuv420Frame f = FrameOf(pic);
    Yuv420Frame noU = f;
    noU.u = nullptr;
    Yuv420Frame oneColumn = f;
    oneColumn.width = 1;
    Yuv420Frame oneRow = f;
    oneRow.height = 1;
    Yuv420Frame negative = f;
    negative.width = -3;
    const int size = int(packed.size());
    EXPECT_EQ(yuv420ToPackedYuv(nullptr, size, 24, &f), 1);
    EXPECT_EQ(yuv420ToPackedYuv(packed.data(), size, 24, nullptr), 1);
    EXPECT_EQ(yuv420ToPackedYuv(packed.data(), size, 24, &noU), 1);
    EXPECT_EQ(yuv420ToPackedYuv(packed.data(), size, 24, &oneColumn), 1);
    EXPECT_EQ(yuv420ToPackedYuv(packed.data(), size, 24, &oneRow), 1);
    EXPECT_EQ(yuv420ToPackedYuv(packed.data(), size, 24, &negative), 1);
    // The limits are tested one unit short: 143 of 144 bytes here, then a step of 23 where 8
    // pixels need 24.
    EXPECT_EQ(yuv420ToPackedYuv(packed.data(), size - 1, 24, &f), 1);
    EXPECT_EQ(yuv420ToPackedYuv(packed.data(), size, 23, &f), 1);
    // The half-size result is 4 x 3 pixels, so it needs a step of 12 and 36 bytes; 35 bytes and
    // then a step of 11 must be refused.
    EXPECT_EQ(yuv420ToPackedYuvHalf(packed.data(), 3 * 12 - 1, 12, &f), 1);
    EXPECT_EQ(yuv420ToPackedYuvHalf(packed.data(), size, 11, &f), 1);
    EXPECT_EQ(packed, untouched);

    // From here the picture is the destination, so its whole storage is copied for the comparison
    // at the end.
    const std::vector<uint8_t> before = pic.bytes;
    EXPECT_EQ(packedYuvToYuv420(&f, nullptr, 6, 8, 24), 1);
    EXPECT_EQ(packedYuvToYuv420(nullptr, packed.data(), 6, 8, 24), 1);
    EXPECT_EQ(packedYuvToYuv420(&f, packed.data(), 0, 8, 24), 1);
    EXPECT_EQ(packedYuvToYuv420(&f, packed.data(), 6, 8, 0), 1);
    EXPECT_EQ(packedYuvToYuv420(&f, packed.data(), 6, 8, 23), 1);
    EXPECT_EQ(packedYuvToPlanes(&f, packed.data(), 6, 8, 0), 1);
    // A step of 12 holds exactly four pixels, so the step is not what gets this call refused; the
    // U plane is null.
    EXPECT_EQ(packedYuvToPlanes(&noU, packed.data(), 3, 4, 12), 1);
    EXPECT_EQ(pic.bytes, before);
}

} // namespace
