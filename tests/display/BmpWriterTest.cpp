/*
 * Packed pictures of one colour are written to a temporary path by WriteBmpFile and read back
 * through BmpFile, so the checks rest on the bytes that reached the disk. A test that loads a file
 * first asserts a return of 0, since nothing after a failed write would mean anything. Colours and
 * row padding run over tables of cases; header, row order, odd sizes and refusals have a test
 * each. SolidPicture builds the input, and tests that need contrast overwrite some of its bytes
 * before writing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "display/BmpWriter.h"
#include "BmpFile.h"
#include "TempFile.h"

using tavlo::PackedLayoutFor;
using tavlo::WriteBmpFile;

using tavlo::test::TempPath;

namespace {

// A packed picture of one colour: luma y, Cr and Cb samples.
std::vector<uint8_t> SolidPicture(int32_t w, int32_t h, uint8_t y, uint8_t cr, uint8_t cb)
{
    // The planes lie in the order luma, Cr, Cb: the Cr fill stops at cbOffset and the Cb fill runs
    // to the end, so both depend on that order.
    const auto l = PackedLayoutFor(w, h);
    std::vector<uint8_t> p(l.totalBytes);
    std::fill(p.begin(), p.begin() + long(l.lumaBytes), y);
    std::fill(p.begin() + long(l.crOffset), p.begin() + long(l.cbOffset), cr);
    std::fill(p.begin() + long(l.cbOffset), p.end(), cb);
    return p;
}

// One packed sample triple and the colour expected from it; 128 is the neutral value of both
// chroma samples.
struct ColourCase {
    uint8_t y, cr, cb;
    int red, green, blue;
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << "Y" << int(c.y) << " Cr" << int(c.cr) << " Cb" << int(c.cb);
}

class BmpColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(BmpColour, FixedPointConversion)
{
    const ColourCase c = GetParam();
    const std::string path = TempPath("colour.bmp");
    auto picture = SolidPicture(2, 2, c.y, c.cr, c.cb);
    ASSERT_EQ(WriteBmpFile(path.c_str(), picture.data(), 2, 2), 0);
    const BmpFile bmp = BmpFile::Load(path);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(bmp.Rgb(x, y), (std::vector<int>{c.red, c.green, c.blue}));
}

// Cr 255 is 127 above neutral and lifts red from 0 to 174, while green would go negative and stays
// at 0. Cr 127 is one below neutral and lowers red by 2 but raises green by 1, which pins the
// rounding of small negative products as well as the factors. The last two cases reach the limits
// 0 and 255 and the blue side.
INSTANTIATE_TEST_SUITE_P(Examples, BmpColour,
                         ::testing::Values(ColourCase{128, 128, 128, 128, 128, 128},
                                           ColourCase{0, 255, 128, 174, 0, 0},
                                           ColourCase{100, 127, 128, 98, 101, 100},
                                           ColourCase{200, 0, 0, 24, 255, 0},
                                           ColourCase{16, 128, 255, 16, 0, 236}),
                         [](const auto& info) {
                             // The name may hold only letters, digits and underscores and must be
                             // unique, so it is built from the three samples, as in
                             // Y0_Cr255_Cb128.
                             const ColourCase& c = info.param;
                             return "Y" + std::to_string(c.y) + "_Cr" + std::to_string(c.cr) +
                                    "_Cb" + std::to_string(c.cb);
                         });

TEST(BmpWriter, HeaderOfTwoByTwo)
{
    const std::string path = TempPath("head.bmp");
    auto picture = SolidPicture(2, 2, 128, 128, 128);
    ASSERT_EQ(WriteBmpFile(path.c_str(), picture.data(), 2, 2), 0);
    const BmpFile bmp = BmpFile::Load(path);
    // A 14-byte file header and a 40-byte info header make 54; two rows of 6 pixel bytes, each
    // padded to 8, add 16, giving 70. The fields below are little-endian at their standard BMP
    // offsets.
    ASSERT_EQ(bmp.bytes.size(), 70u);
    EXPECT_EQ(bmp.bytes[0], 'B');
    EXPECT_EQ(bmp.bytes[1], 'M');
    EXPECT_EQ(bmp.U32(2), 70u);
    EXPECT_EQ(bmp.U32(6), 0u);
    EXPECT_EQ(bmp.U32(10), 54u);
    EXPECT_EQ(bmp.U32(14), 40u);
    EXPECT_EQ(bmp.Width(), 2);
    EXPECT_EQ(bmp.Height(), 2);
    EXPECT_EQ(bmp.U16(26), 1);
    EXPECT_EQ(bmp.U16(28), 24);
    EXPECT_EQ(bmp.U32(30), 0u);
    EXPECT_EQ(bmp.U32(34), 16u);
    EXPECT_EQ(bmp.U32(38), 3780u);
    EXPECT_EQ(bmp.U32(42), 3780u);
    EXPECT_EQ(bmp.U32(46), 0u);
    EXPECT_EQ(bmp.U32(50), 0u);
    // Each 8-byte row: six bytes of pixels, two of zero padding.
    for (size_t row = 0; row < 2; ++row) {
        EXPECT_EQ(bmp.bytes[54 + row * 8 + 6], 0);
        EXPECT_EQ(bmp.bytes[54 + row * 8 + 7], 0);
    }
}

// A width and its row length in the file: three bytes a pixel, rounded up to a multiple of four.
// Width 6 gives 18, hence 20.
struct PaddingCase {
    int32_t width;
    size_t rowBytes;
};

void PrintTo(const PaddingCase& c, std::ostream* os)
{
    *os << "width " << c.width;
}

class BmpPadding : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(BmpPadding, RowsRoundUpToFourBytes)
{
    const auto c = GetParam();
    const std::string path = TempPath("pad.bmp");
    auto picture = SolidPicture(c.width, 2, 50, 128, 128);
    ASSERT_EQ(WriteBmpFile(path.c_str(), picture.data(), c.width, 2), 0);
    const BmpFile bmp = BmpFile::Load(path);
    EXPECT_EQ(bmp.RowBytes(), c.rowBytes);
    EXPECT_EQ(bmp.bytes.size(), 54 + 2 * c.rowBytes);
    // Widths 4 and 704 need no padding, so this inner loop is empty for them and the two size
    // checks above carry the case.
    for (size_t row = 0; row < 2; ++row)
        for (size_t i = size_t(c.width) * 3; i < c.rowBytes; ++i)
            EXPECT_EQ(bmp.bytes[54 + row * c.rowBytes + i], 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, BmpPadding,
                         ::testing::Values(PaddingCase{4, 12}, PaddingCase{6, 20},
                                           PaddingCase{2, 8}, PaddingCase{704, 2112}),
                         [](const auto& info) {
                             return "width" + std::to_string(info.param.width);
                         });

TEST(BmpWriter, FirstFileRowIsTheBottomRow)
{
    // Top half dark, bottom half bright: the first row in the file is bright.
    auto picture = SolidPicture(4, 4, 20, 128, 128);
    // Luma rows are 4 bytes with no gap, so bytes 8 to 15 are rows 2 and 3.
    std::fill(picture.begin() + 8, picture.begin() + 16, 230);
    const std::string path = TempPath("order.bmp");
    ASSERT_EQ(WriteBmpFile(path.c_str(), picture.data(), 4, 4), 0);
    const BmpFile bmp = BmpFile::Load(path);
    // With neutral chroma all three colour bytes equal the luma, so the first byte of a pixel is
    // enough to tell the rows apart.
    EXPECT_EQ(bmp.bytes[54], 230);
    // A row is 12 bytes, so the fourth and last row in the file starts 36 bytes after the header
    // and must be the top one. Rgb, by contrast, counts y from the top.
    EXPECT_EQ(bmp.bytes[54 + 3 * 12], 20);
    EXPECT_EQ(bmp.Rgb(0, 0)[0], 20);
    EXPECT_EQ(bmp.Rgb(0, 3)[0], 230);
}

TEST(BmpWriter, OddSizesShareTheLastChromaSample)
{
    // 5 x 3: chroma planes of 2 x 1. The last column and row use the sample before.
    const int32_t w = 5, h = 3;
    auto picture = SolidPicture(w, h, 100, 128, 128);
    const auto l = PackedLayoutFor(w, h);
    ASSERT_EQ(l.chromaRowBytes, 2u);
    ASSERT_EQ(l.chromaRows, 1u);
    picture[l.crOffset + 1] = 255; // Cr of columns 2 and 3, and of the unpaired column 4
    const std::string path = TempPath("odd.bmp");
    ASSERT_EQ(WriteBmpFile(path.c_str(), picture.data(), w, h), 0);
    const BmpFile bmp = BmpFile::Load(path);
    EXPECT_EQ(bmp.bytes.size(), 54u + 3u * 16u);
    // Row 2 has no chroma row of its own and must show the same colours as rows 0 and 1. Red at
    // columns 2 to 4 would be 100 + 174 = 274 and is held at 255.
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(bmp.Rgb(0, y)[0], 100);
        EXPECT_EQ(bmp.Rgb(2, y)[0], 255);
        EXPECT_EQ(bmp.Rgb(4, y)[0], 255);
    }
}

TEST(BmpWriter, Refusals)
{
    auto picture = SolidPicture(2, 2, 1, 2, 3);
    const std::string path = TempPath("refused.bmp");
    // A file left by an earlier run would make the last check fail, so it goes first.
    std::remove(path.c_str());
    EXPECT_EQ(WriteBmpFile(nullptr, picture.data(), 2, 2), -1);
    EXPECT_EQ(WriteBmpFile(path.c_str(), nullptr, 2, 2), -1);
    EXPECT_EQ(WriteBmpFile(path.c_str(), picture.data(), 1, 2), -1);
    EXPECT_EQ(WriteBmpFile(path.c_str(), picture.data(), 2, 0), -1);
    EXPECT_EQ(WriteBmpFile((TempPath("no/such/dir/") + "x.bmp").c_str(), picture.data(), 2, 2), -1);
    // None of the refused calls given this path may have created the file.
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
}

} // namespace
