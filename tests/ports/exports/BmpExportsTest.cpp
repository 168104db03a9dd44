/*
 * Runs the two snapshot exports on made-up pictures and checks the BMP files they write, or that
 * they write none. DecodedPicture fills the planes with values that depend on position;
 * ExpectedFile and ExpectPictureInFile work out from those planes, through ExpectedRgb, what the
 * file must hold. The parameterized snapshots compare whole files byte for byte, while the single
 * tests sample pixels read back through BmpFile. The refusal cases first clear their path, because
 * their last check is that no file is there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Tavlo_PlaySDK.h"
#include "BmpFile.h"
#include "TempFile.h"

using tavlo::test::TempPath;

namespace {

// A decoded picture as the decoder hands it over: planes with a luma stride, chroma
// rows half or a whole stride apart. Every pixel's luma encodes its position, and the
// chroma samples their own, so that a misplaced row shows.
struct DecodedPicture {
    int32_t width, height, stride;
    bool fullStrideChroma;
    std::vector<uint8_t> y, u, v;

    DecodedPicture(int32_t w, int32_t h, int32_t s, bool fullStride)
        : width(w), height(h), stride(s), fullStrideChroma(fullStride)
    {
        // With a luma stride of 1,000 the chroma rows lie 500 bytes apart, or 1,000 with
        // fullStride.
        const int32_t chromaStep = fullStride ? s : s / 2;
        // Bytes that belong to no pixel stay 0xEE (238). Luma runs from 16 to 215 and chroma from
        // 90 to 149, so a read that strays into the padding gives a value no pixel has.
        y.assign(size_t(s) * size_t(h), 0xEE);
        u.assign(size_t(chromaStep) * size_t(h / 2), 0xEE);
        v.assign(size_t(chromaStep) * size_t(h / 2), 0xEE);
        for (int32_t r = 0; r < h; ++r)
            for (int32_t x = 0; x < w; ++x)
                y[size_t(r) * size_t(s) + size_t(x)] = uint8_t(16 + (r * 7 + x * 3) % 200);
        for (int32_t r = 0; r < h / 2; ++r)
            for (int32_t x = 0; x < w / 2; ++x) {
                // The two chroma patterns differ, so swapped planes show as well as shifted rows.
                u[size_t(r) * size_t(chromaStep) + size_t(x)] = uint8_t(100 + (r + x) % 50);
                v[size_t(r) * size_t(chromaStep) + size_t(x)] = uint8_t(90 + (2 * r + x) % 60);
            }
    }
    // The exports are given this size and no stride. Two thirds of it divided by the height gives
    // the stride back: 720,000 for 480 rows means 1,000. The formula stays the same for
    // full-stride chroma, although those planes are larger.
    int32_t Size() const { return stride * height * 3 / 2; }
    uint8_t Y(int32_t x, int32_t r) const { return y[size_t(r) * size_t(stride) + size_t(x)]; }
};

// The factors have 20 fraction bits: 1441792 is 1.375, for example. Each product is shifted by
// itself and rounds down, negatives too, so shifting the sum of the green terms instead could be
// off by one. Luma 100 with cr 138 and cb 118 gives red 100 + 13, green 100 - (-4 + 7) and blue
// 100 - 18, that is 113, 97, 82.
std::vector<int> ExpectedRgb(int yv, int cr, int cb)
{
    cr -= 128;
    cb -= 128;
    auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    const int r = (cr * 1441792) >> 20;
    const int g = ((cb * 360448) >> 20) + ((cr * 737280) >> 20);
    const int b = (cb * 1818624) >> 20;
    return {clamp(yv + r), clamp(yv - g), clamp(yv + b)};
}

void ExpectPictureInFile(const DecodedPicture& p, const std::string& path)
{
    const BmpFile bmp = BmpFile::Load(path);
    ASSERT_EQ(bmp.Width(), p.width);
    ASSERT_EQ(bmp.Height(), p.height);
    ASSERT_EQ(bmp.bytes.size(), 54 + bmp.RowBytes() * size_t(p.height));
    const int32_t chromaStep = p.fullStrideChroma ? p.stride : p.stride / 2;
    // Both steps are odd, so the samples fall on even and odd rows and columns alike.
    for (int32_t r = 0; r < p.height; r += 37)
        for (int32_t x = 0; x < p.width; x += 29) {
            // Four pixels share one chroma sample: pixel 29 of row 37 uses sample 14 of chroma row
            // 18. Nothing is clamped here, so the picture needs an even width and height.
            const size_t c = size_t(r / 2) * size_t(chromaStep) + size_t(x / 2);
            ASSERT_EQ(bmp.Rgb(x, r), ExpectedRgb(p.Y(x, r), p.v[c], p.u[c])) << x << "," << r;
        }
}

// The whole file the snapshot exports write for a picture, worked out from the file
// layout and the fixed-point conversion: pack (type 0: chroma rows half the stride
// apart, type 1: a whole stride, other types: grey), convert pixel pairs, bottom row
// first, rows padded with zeros.
std::vector<uint8_t> ExpectedFile(const DecodedPicture& p, int32_t type)
{
    const int32_t w = p.width, h = p.height;
    const size_t cw = size_t(w / 2), ch = size_t(h / 2);
    // 128 is neutral chroma, so for types other than 0 and 1 the conversion yields plain grey.
    std::vector<uint8_t> cr(cw * ch, 128), cb(cw * ch, 128);
    if (type == 0 || type == 1)
        for (size_t r = 0; r < ch; ++r) {
            // For type 0 the product is halved, not the stride, whereas DecodedPicture halves the
            // stride first. The two agree only for even strides, so new cases need an even one.
            const size_t source = type == 1 ? r * size_t(p.stride) : (r * size_t(p.stride)) / 2;
            for (size_t x = 0; x < cw; ++x) {
                cr[r * cw + x] = p.v[source + x];
                cb[r * cw + x] = p.u[source + x];
            }
        }
    // Rows are rounded up to a multiple of four bytes: 33 pixels take 99 bytes and get 100, 6
    // pixels take 18 and get 20.
    const size_t rowBytes = ((24 * size_t(w) + 31) / 32) * 4;
    // Starting from zeros covers the row padding and the header fields that are not set below.
    std::vector<uint8_t> file(54 + rowBytes * size_t(h), 0);
    // Writes the low byte first, as BMP requires, whatever the byte order of the machine.
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, uint32_t(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    // A positive height in a BMP means that the bottom row is stored first, which the pixel loop
    // below follows.
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, uint32_t(rowBytes * size_t(h)), 4);
    put(38, 3780, 4);
    put(42, 3780, 4);
    for (int32_t j = 0; j < h; ++j)
        for (int32_t x = 0; x < w; ++x) {
            // An odd edge has no chroma sample of its own and takes the last one. In the 33 x 17
            // picture, column 32 would need sample 16 but only 0 to 15 exist, so it uses 15.
            const size_t c = std::min(size_t(j / 2), ch - 1) * cw + std::min(size_t(x / 2), cw - 1);
            const std::vector<int> rgb = ExpectedRgb(p.Y(x, j), cr[c], cb[c]);
            const size_t at = 54 + size_t(h - 1 - j) * rowBytes + size_t(x) * 3;
            // BMP stores blue, green, red, the reverse of the order ExpectedRgb returns.
            file[at] = uint8_t(rgb[2]);
            file[at + 1] = uint8_t(rgb[1]);
            file[at + 2] = uint8_t(rgb[0]);
        }
    return file;
}

struct GoodCase {
    const char* name;
    int32_t width, height, stride, type; // type -1: Tavlo_MP4Play_ConvertToBmpFile
};

// GoogleTest finds this overload by its name and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const GoodCase& c, std::ostream* os)
{
    *os << c.name;
}

class BmpSnapshot : public ::testing::TestWithParam<GoodCase> {};

TEST_P(BmpSnapshot, WritesExactlyTheExpectedFile)
{
    const GoodCase c = GetParam();
    const DecodedPicture p(c.width, c.height, c.stride, c.type == 1);
    const std::string path = TempPath("good.bmp");
    // The export works on the copy, and p stays as the reference for the last check.
    DecodedPicture in = p;
    const int32_t result =
        c.type < 0
            ? Tavlo_MP4Play_ConvertToBmpFile(in.y.data(), p.Size(), c.width, c.height, in.v.data(),
                                             in.u.data(), path.c_str())
            : Tavlo_MP4Play_ConvertToBmpFileEx(in.y.data(), p.Size(), c.width, c.height, c.type,
                                               in.v.data(), in.u.data(), path.c_str());
    ASSERT_EQ(result, 1);
    // The export without a type must write the same file as type 0.
    EXPECT_EQ(BmpFile::Load(path).bytes, ExpectedFile(p, c.type < 0 ? 0 : c.type));
    EXPECT_TRUE(in.y == p.y && in.u == p.u && in.v == p.v) << "the planes are only read";
    std::remove(path.c_str());
}

// The small cases hold the edges: odd sides, rows that need padding, and a single chroma sample
// for the whole picture.
INSTANTIATE_TEST_SUITE_P(Pictures, BmpSnapshot,
                         ::testing::Values(GoodCase{"d1_stride1000", 704, 480, 1000, -1},
                                           GoodCase{"cif_type0", 352, 288, 352, 0},
                                           GoodCase{"cif_type1", 352, 288, 384, 1},
                                           GoodCase{"type7_grey", 64, 32, 64, 7},
                                           GoodCase{"odd_33x17", 33, 17, 40, -1},
                                           GoodCase{"padded_6x2", 6, 2, 8, 0},
                                           GoodCase{"smallest_2x2", 2, 2, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpExports, StrideFromSizeHalfStrideChroma)
{
    // 704 x 480 with luma rows 1,000 bytes apart and chroma rows 500 apart.
    DecodedPicture p(704, 480, 1000, false);
    const std::string path = TempPath("d1.bmp");
    ASSERT_EQ(Tavlo_MP4Play_ConvertToBmpFile(p.y.data(), p.Size(), 704, 480, p.v.data(), p.u.data(),
                                             path.c_str()),
              1);
    ExpectPictureInFile(p, path);
    // 704 x 3 is 2,112, already a multiple of four, so these rows carry no padding.
    EXPECT_EQ(BmpFile::Load(path).RowBytes(), 2112u);
}

TEST(BmpExports, TypeOneReadsChromaAWholeStrideApart)
{
    // The stride exceeds the width, so chroma read at half the stride would land in the wrong
    // place from the second chroma row on.
    DecodedPicture p(352, 288, 384, true);
    const std::string path = TempPath("type1.bmp");
    ASSERT_EQ(Tavlo_MP4Play_ConvertToBmpFileEx(p.y.data(), p.Size(), 352, 288, 1, p.v.data(),
                                               p.u.data(), path.c_str()),
              1);
    ExpectPictureInFile(p, path);
}

TEST(BmpExports, OtherTypesTakeLumaOnlyAndWriteGrey)
{
    DecodedPicture p(64, 32, 64, false);
    const std::string path = TempPath("type7.bmp");
    ASSERT_EQ(Tavlo_MP4Play_ConvertToBmpFileEx(p.y.data(), p.Size(), 64, 32, 7, p.v.data(), p.u.data(),
                                               path.c_str()),
              1);
    const BmpFile bmp = BmpFile::Load(path);
    // The luma here is 16 + (21 + 15) = 52. The chroma planes hold values other than 128, so using
    // them would tint the pixel.
    const int yv = p.Y(5, 3);
    EXPECT_EQ(bmp.Rgb(5, 3), (std::vector<int>{yv, yv, yv}));
}

struct RefusedCase {
    const char* name;
    int32_t size, width, height;
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name << ": size " << c.size << ", " << c.width << "x" << c.height;
}

class BmpExportRefusal : public ::testing::TestWithParam<RefusedCase> {};

// The stride follows from size and height: 3,072 bytes over 64 rows give 32, and 6,144 over 128
// rows also give 32, both below the width of 64.
TEST_P(BmpExportRefusal, NothingWrittenAndZero)
{
    const auto c = GetParam();
    // At 8,192 bytes the plane is larger than the largest size passed, 6,144.
    std::vector<uint8_t> plane(64 * 64 * 2, 7);
    const std::string path = TempPath("refusal.bmp");
    std::remove(path.c_str());
    EXPECT_EQ(Tavlo_MP4Play_ConvertToBmpFile(plane.data(), c.size, c.width, c.height, plane.data(),
                                             plane.data(), path.c_str()),
              0);
    EXPECT_EQ(Tavlo_MP4Play_ConvertToBmpFileEx(plane.data(), c.size, c.width, c.height, 0,
                                               plane.data(), plane.data(), path.c_str()),
              0);
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
}

// Height 0 or below; a size whose stride would be smaller than the width (it would
// read past the planes); a height that shrinks the stride below the width.
INSTANTIATE_TEST_SUITE_P(Cases, BmpExportRefusal,
                         ::testing::Values(RefusedCase{"height0", 64 * 64 * 3 / 2, 64, 0},
                                           RefusedCase{"negative_height", 64 * 64 * 3 / 2, 64, -4},
                                           RefusedCase{"size_below_width", 32 * 64 * 3 / 2, 64, 64},
                                           RefusedCase{"height_shrinks_stride", 64 * 64 * 3 / 2, 64,
                                                       128},
                                           RefusedCase{"width0", 64 * 64 * 3 / 2, 0, 64}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
