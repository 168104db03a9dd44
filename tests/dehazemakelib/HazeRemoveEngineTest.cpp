// HazeRemoveEngine: levels, dark map and airlight, smoothing, restoration
// tables, map sizes, in-place processing, odd sizes and the effect on haze.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "HazeRemoveEngine.h"
#include "HazeTestSupport.h"

using namespace haze_test;
using mivo_haze_remove::HazeRemoveEngine;
using mivo_haze_remove::Yuv420Frame;

namespace {

// Hands the input's strides to the engine, which takes no separate ones for the output, so out
// must have room for a picture laid out like in. Passing in.data() as out gives an in-place call.
EnhanceResult Process(HazeRemoveEngine& e, Picture& in, uint8_t* out)
{
    return e.hazeRemoveYuv420(in.y(), in.u(), in.v(), out, in.width, in.height, in.yStride,
                              in.uvStride);
}

class StartedEngine : public testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so the tests on this fixture can
    // rely on a started engine. Each test gets a new one, still at the level of construction.
    void SetUp() override { ASSERT_EQ(engine.start(), ENH_OK); }
    HazeRemoveEngine engine;
};

// --- Levels and lifecycle ---------------------------------------------------

struct LevelCase {
    int level;
    // Compared with EXPECT_EQ, so they must be the same floats as the engine's. A double 0.8 would
    // not equal 0.8f.
    float omega, gain;
};
// gtest finds this overload by argument-dependent lookup and uses it for the parameter in its
// messages. It must therefore stay in the namespace of LevelCase; without it the parameter is
// printed as raw bytes.
void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << "level " << c.level;
}
class HazeLevelTest : public testing::TestWithParam<LevelCase> {};

TEST_P(HazeLevelTest, SetsOmegaAndAirlightGain)
{
    const auto c = GetParam();
    // At least one of the two starts differs from the setting under test: for level 0 it is 2, for
    // level 2 it is 0. A setter that kept the old values would therefore fail in one of the
    // rounds.
    for (int before : {0, 2}) { // start from a different setting each time
        HazeRemoveEngine e;
        ASSERT_EQ(e.setDefogLevel(before), ENH_OK);
        ASSERT_EQ(e.setDefogLevel(c.level), ENH_OK);
        EXPECT_EQ(e.getOmega(), c.omega);
        EXPECT_EQ(e.getAirlightGain(), c.gain);
    }
}

// Levels outside 0..2 are not refused: 3, -1 and 1000 return ENH_OK and give the pair of level 1,
// 0.8 and 1.2, whatever was set before.
INSTANTIATE_TEST_SUITE_P(Levels, HazeLevelTest,
                         testing::Values(LevelCase{0, 0.6f, 1.1f}, LevelCase{1, 0.8f, 1.2f},
                                         LevelCase{2, 0.85f, 1.3f}, LevelCase{3, 0.8f, 1.2f},
                                         LevelCase{-1, 0.8f, 1.2f},
                                         LevelCase{1000, 0.8f, 1.2f}),
                         [](const auto& info) {
                             // Test names may not hold a minus sign, so level -1 becomes
                             // "levelMinus1".
                             const int l = info.param.level;
                             return "level" +
                                    (l < 0 ? "Minus" + std::to_string(-l) : std::to_string(l));
                         });

TEST(HazeEngineTest, NewEngineWorksAtLevelOneAndOnlyWhileStarted)
{
    HazeRemoveEngine e;
    EXPECT_EQ(e.getOmega(), 0.8f);
    EXPECT_EQ(e.getAirlightGain(), 1.2f);
    // A new engine holds no maps; the count becomes kMapBytes only once start() has succeeded.
    EXPECT_EQ(e.mapBytes(), 0u);
    Picture in(16, 16);
    in.FillNoise(5);
    // The fill 0x33 is a marker: if it is still in all the bytes after the refused call, that call
    // wrote nothing to the output.
    Picture out(16, 16, 16, 8, 0x33);
    // The captured text is dropped here: only the result codes matter, and the log of the refused
    // calls stays out of the test output.
    Captured([&] {
        EXPECT_EQ(Process(e, in, out.data()), ENH_ERR_NOT_READY);
        EXPECT_EQ(e.stop(), ENH_ERR_NOT_READY);
    });
    EXPECT_TRUE(std::all_of(out.bytes.begin(), out.bytes.end(), [](uint8_t b) { return b == 0x33; }));
    ASSERT_EQ(e.start(), ENH_OK);
    EXPECT_TRUE(e.isStarted());
    EXPECT_EQ(e.mapBytes(), HazeRemoveEngine::kMapBytes);
    EXPECT_EQ(Process(e, in, out.data()), ENH_OK);
    EXPECT_EQ(e.stop(), ENH_OK);
    EXPECT_FALSE(e.isStarted());
    // Stopping returns the engine to refusing work, with the same code as before the first start.
    Captured([&] { EXPECT_EQ(Process(e, in, out.data()), ENH_ERR_NOT_READY); });
}

// --- Dark map and airlight --------------------------------------------------

struct AirlightCase {
    const char* name;
    uint8_t y, u, v;
    int dark;     // min(R, G, B) of the colour
    int airlight; // (max(R, G, B) + dark) >> 1
};
void PrintTo(const AirlightCase& c, std::ostream* os)
{
    *os << c.name;
}
class HazeAirlightTest : public testing::TestWithParam<AirlightCase> {};

// R = Y + (359 (V - 128) >> 8), G = Y - (183 (V - 128) >> 8) - (88 (U - 128) >> 8),
// B = Y + (454 (U - 128) >> 8), each clipped to 0..255.
TEST_P(HazeAirlightTest, DarkMapIsTheLeastComponentOfEachBlock)
{
    const auto c = GetParam();
    HazeRemoveEngine e;
    ASSERT_EQ(e.start(), ENH_OK);
    // 8 x 6 luma samples make 4 x 3 blocks of 2 x 2, hence the 12 entries of the dark map below.
    Picture in(8, 6);
    in.FillFlat(c.y, c.u, c.v);
    // Only each block's top-left luma counts: the other three differ.
    for (int r = 0; r < 6; ++r)
        for (int col = 0; col < 8; ++col)
            if (r % 2 || col % 2)
                in.Y(r, col) = uint8_t(255 - c.y);
    const Yuv420Frame f{in.y(), in.u(), in.v(), 8, 6, 8, 4};
    uint8_t dark[12];
    // Starts at a value no case expects, so the airlight 0 of "Black" has to be written by the
    // call.
    int a = -1;
    ASSERT_EQ(e.minDarkFastYuv(dark, &f, &a), ENH_OK);
    for (uint8_t d : dark)
        EXPECT_EQ(d, c.dark);
    EXPECT_EQ(a, c.airlight);
}

// The shifts of negative products round down, and the expected numbers depend on it. For
// "BlueClipped", 88 * -108 = -9504, and -9504 >> 8 is -38, so G is 88 and the airlight (88 + 0) >>
// 1 = 44. Dividing toward zero would give -37, G 87 and airlight 43.
INSTANTIATE_TEST_SUITE_P(
    Colours, HazeAirlightTest,
    testing::Values(AirlightCase{"Grey", 200, 128, 128, 200, 200},
                    // V 200: R = 100 + 100, G = 100 - 51, B = 100.
                    AirlightCase{"Reddish", 100, 128, 200, 49, 124},
                    // U 20: B = 50 - 192 clips to 0; G = 50 + 38 = 88; R = 50.
                    AirlightCase{"BlueClipped", 50, 20, 128, 0, 44},
                    // U 255: B = 250 + 225 clips to 255, G = 250 - 43 = 207.
                    AirlightCase{"BrightBlue", 250, 255, 128, 207, 231},
                    AirlightCase{"Black", 0, 128, 128, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartedEngine, DarkMapSteps)
{
    Picture in(8, 8);
    in.FillFlat(90, 128, 128);
    const Yuv420Frame f{in.y(), in.u(), in.v(), 8, 8, 8, 4};
    // One entry for each 2 x 2 block of the 8 x 8 picture: 4 x 4.
    uint8_t dark[16];
    int a = 0;
    Captured([&] {
        EXPECT_EQ(engine.minDarkFastYuv(nullptr, &f, &a), ENH_ERR_PARAM);
        EXPECT_EQ(engine.minDarkFastYuv(dark, nullptr, &a), ENH_ERR_PARAM);
        // The dark map may not be the frame's own luma plane. This has its own error code, apart
        // from the one for null pointers.
        EXPECT_EQ(engine.minDarkFastYuv(in.y(), &f, &a), ENH_ERR_SAME_BUFFER);
    });
    // Below one whole block there is no chroma position: airlight 0.
    const Yuv420Frame thin{in.y(), in.u(), in.v(), 1, 8, 8, 4};
    // Reset from the earlier value so that the 0 expected below can only come from this call. A
    // width of 1 gives 1 / 2 = 0 blocks in a row, and that still counts as success.
    a = -1;
    EXPECT_EQ(engine.minDarkFastYuv(dark, &thin, &a), ENH_OK);
    EXPECT_EQ(a, 0);
}

// --- Smoothing --------------------------------------------------------------

struct BlurCase {
    int w, h;
};
void PrintTo(const BlurCase& c, std::ostream* os)
{
    *os << c.w << "x" << c.h;
}
class HazeBlurTest : public testing::TestWithParam<BlurCase> {};

TEST_P(HazeBlurTest, MeansTheInteriorAndKeepsTheBorder)
{
    const auto c = GetParam();
    HazeRemoveEngine e;
    std::vector<uint8_t> src(size_t(c.w) * c.h);
    // Neighbours in a row differ by 37 and each new row adds a further 101, modulo 256. The wrap
    // gives sharp jumps, so a mean taken over the wrong nine samples is unlikely to match.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t((i * 37 + (i / c.w) * 101) % 256);
    // The target starts as a copy of the source because the border is expected to equal the
    // source. This holds whether blur copies the border samples or leaves them alone.
    std::vector<uint8_t> dst = src;
    ASSERT_EQ(e.blur(src.data(), dst.data(), c.w, c.h), ENH_OK);
    for (int r = 0; r < c.h; ++r)
        for (int col = 0; col < c.w; ++col) {
            // With a width or height below 3 no sample has all eight neighbours, so 1x1, 2x2 and
            // 2x7 must come out unchanged. 3x3 has exactly one interior sample.
            const bool interior = r > 0 && r < c.h - 1 && col > 0 && col < c.w - 1;
            int expected = src[size_t(r) * c.w + col];
            if (interior) {
                int sum = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        sum += src[size_t(r + dr) * c.w + col + dc];
                // The mean is cut, not rounded: a sum of 26 gives 2.
                expected = sum / 9;
            }
            ASSERT_EQ(dst[size_t(r) * c.w + col], expected) << r << "," << col;
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HazeBlurTest,
                         testing::Values(BlurCase{1, 1}, BlurCase{2, 2}, BlurCase{2, 7},
                                         BlurCase{3, 3}, BlurCase{9, 4}, BlurCase{33, 17}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h);
                         });

TEST(HazeEngineTest, BlurRefusesBadMaps)
{
    HazeRemoveEngine e;
    uint8_t a[9] = {}, b[9] = {};
    Captured([&] {
        EXPECT_EQ(e.blur(nullptr, b, 3, 3), ENH_ERR_PARAM);
        EXPECT_EQ(e.blur(a, nullptr, 3, 3), ENH_ERR_PARAM);
        // The mean of a sample needs its neighbours' old values, which an in-place pass would
        // already have overwritten, so equal pointers are refused.
        EXPECT_EQ(e.blur(a, a, 3, 3), ENH_ERR_SAME_BUFFER);
        EXPECT_EQ(e.blur(a, b, -1, 3), ENH_ERR_PARAM);
        EXPECT_EQ(e.blur(a, b, 3, -1), ENH_ERR_PARAM);
    });
}

// --- Restoration tables -----------------------------------------------------

// The tables by their definition, entry by entry.
void ReferenceTables(float omega, float gain, int a, std::vector<uint8_t>& ly,
                     std::vector<uint8_t>& lc)
{
    // 256 component values times 256 dark values. The component c is the high byte of the index
    // and the dark value t the low byte, so one c fills 256 entries in a row.
    ly.assign(65536, 0);
    lc.assign(65536, 0);
    // The product must be taken in double. 1.3f lies just below 1.3, so at level 2 an airlight of
    // 200 gives 259.99999, cut to 259; a float product would round to 260 and shift the entries of
    // the table.
    const int ag = int(std::trunc(double(gain) * a));
    for (int c = 0; c < 256; ++c)
        for (int t = 0; t < 256; ++t) {
            // Cut toward zero as well: with omega 0.8, t = 2 gives 1.6 and so 1.
            const int ot = int(std::trunc(double(omega) * t));
            const int d = a - ot;
            const int i = (c << 8) | t;
            // The distance is a divisor below, so zero has to be dealt with first. Both tables
            // then hold 255, even for the neutral chroma 128.
            if (d == 0) {
                ly[i] = lc[i] = 255;
                continue;
            }
            const int n = c - ot;
            // Numerator and distance of opposite sign would give a negative quotient, which the
            // cast to uint8_t would wrap into a bright value; the entry is 0 instead. If both are
            // negative the quotient is positive and is used: with a = 200, ag = 240 and ot = 204,
            // Y 100 gives -104 * 240 / -4 = 6240, limited to 255.
            const bool opposite = (n < 0 && d > 0) || (n > 0 && d < 0);
            // The limit comes before the cast, or 300 would wrap to 44. Inside the range, with a =
            // 200, ag = 240 and t = 100 at omega 0.8: ot is 80, the distance 120, and Y 160 gives
            // 80 * 240 / 120 = 160.
            ly[i] = opposite ? 0 : uint8_t(std::min(255, n * ag / d));
            // Chroma is scaled about its neutral value, so c = 128 stays 128 at any distance but
            // zero. The division cuts toward zero before 128 is added back; adding first would
            // change the rounding of negative offsets.
            lc[i] = uint8_t(std::clamp(ag * (c - 128) / d + 128, 0, 255));
        }
}

struct TableCase {
    int level;
    uint8_t grey; // a flat grey picture: airlight = grey
};
void PrintTo(const TableCase& c, std::ostream* os)
{
    *os << "level " << c.level << ", airlight " << int(c.grey);
}
class HazeTableTest : public testing::TestWithParam<TableCase> {};

TEST_P(HazeTableTest, EqualTheirDefinitionEverywhere)
{
    const auto c = GetParam();
    HazeRemoveEngine e;
    ASSERT_EQ(e.start(), ENH_OK);
    // The level must be set before the picture is processed, because the tables compared below are
    // those that this call leaves behind.
    ASSERT_EQ(e.setDefogLevel(c.level), ENH_OK);
    Picture in(16, 16);
    // With neutral chroma R, G and B all equal the grey, so the dark value and the airlight, (grey
    // + grey) >> 1, are both the grey. That is why c.grey can go to ReferenceTables as the
    // airlight.
    in.FillFlat(c.grey, 128, 128);
    Picture out(16, 16);
    ASSERT_EQ(Process(e, in, out.data()), ENH_OK);
    std::vector<uint8_t> ly, lc;
    ReferenceTables(e.getOmega(), e.getAirlightGain(), c.grey, ly, lc);
    EXPECT_TRUE(std::equal(ly.begin(), ly.end(), e.lutYTable()));
    EXPECT_TRUE(std::equal(lc.begin(), lc.end(), e.lutCTable()));
    // The output is the tables applied with t = the grey (a flat dark map).
    EXPECT_EQ(out.Y(3, 5), ly[(c.grey << 8) | c.grey]);
    // Neutral chroma must stay neutral: none of the settings has distance zero at t = grey, so
    // this entry is 128. For level 1 and grey 200 the distance is 200 - 160 = 40.
    EXPECT_EQ(out.U(2, 2), lc[(128 << 8) | c.grey]);
}

// Airlight 1 and 255 are the extremes. At level 1 with airlight 1, t = 1 gives ot 0 and distance
// 1, while t = 2 gives ot 1 and so the zero-distance entries.
INSTANTIATE_TEST_SUITE_P(Settings, HazeTableTest,
                         testing::Values(TableCase{0, 200}, TableCase{1, 200},
                                         TableCase{2, 200}, TableCase{1, 1},
                                         TableCase{2, 255}, TableCase{0, 37}),
                         [](const auto& info) {
                             return "Level" + std::to_string(info.param.level) + "Airlight" +
                                    std::to_string(info.param.grey);
                         });

TEST_F(StartedEngine, TableEdgesSaturateAndMarkZeroDistance)
{
    Picture in(16, 16);
    in.FillFlat(200, 128, 128); // airlight 200; level 1: omega 0.8, gain 1.2 (Ag 240)
    Picture out(16, 16);
    ASSERT_EQ(Process(engine, in, out.data()), ENH_OK);
    const uint8_t* ly = engine.lutYTable();
    const uint8_t* lc = engine.lutCTable();
    // t = 250: ot = 200 = A, so the distance is 0 and both entries are 255.
    EXPECT_EQ(ly[(10 << 8) | 250], 255);
    EXPECT_EQ(lc[(10 << 8) | 250], 255);
    // t = 0: Y 100 -> 100 * 240 / 200 = 120; chroma 0 -> -153 + 128 clamps to 0,
    // chroma 255 -> 152 + 128 clamps to 255; Y 250 -> 300 saturates at 255.
    EXPECT_EQ(ly[(100 << 8) | 0], 120);
    EXPECT_EQ(lc[(0 << 8) | 0], 0);
    EXPECT_EQ(lc[(255 << 8) | 0], 255);
    EXPECT_EQ(ly[(250 << 8) | 0], 255);
    // t = 255: ot = 204 > A; Y 210 lies above ot, on the other side of A: 0.
    EXPECT_EQ(ly[(210 << 8) | 255], 0);
}

// --- Picture sizes ----------------------------------------------------------

TEST_F(StartedEngine, PicturesAbove1920x1080ReplaceTheMapsEveryTime)
{
    struct Case {
        int w, h;
        size_t mapBytes;
        int logLines;
    };
    // The map holds one byte per 2 x 2 block: 960 * 540 = 518400 and 961 * 540 = 518940. The order
    // matters, as the cases share one engine: 1922 wide logs its line again on the second go, and
    // the small picture after it needs only 352 * 288 bytes but keeps the larger map, without a
    // log line.
    for (const Case& c : {Case{1920, 1080, 518400, 0}, Case{1922, 1080, 518940, 1},
                          Case{1922, 1080, 518940, 1}, Case{704, 576, 518940, 0}}) {
        Picture in(c.w, c.h);
        in.FillNoise(uint32_t(c.w));
        Picture out(c.w, c.h);
        EnhanceResult r = -1;
        const std::string log = Captured([&] { r = Process(engine, in, out.data()); });
        EXPECT_EQ(r, ENH_OK) << c.w;
        EXPECT_EQ(engine.mapBytes(), c.mapBytes) << c.w;
        if (c.logLines)
            ExpectLines(log, {PlainLine("HazeRemoveEngine.cpp",
                                        "mivo_haze_remove::HazeRemoveEngine::initYuv420")});
        else
            EXPECT_EQ(log, "");
    }
}

struct LayoutCase {
    const char* name;
    int w, h, ys, uvs;
};
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}
class HazeLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(HazeLayoutTest, InPlaceEqualsIntoASeparateBuffer)
{
    const auto c = GetParam();
    for (int level : {0, 1, 2}) {
        HazeRemoveEngine e;
        ASSERT_EQ(e.start(), ENH_OK);
        ASSERT_EQ(e.setDefogLevel(level), ENH_OK);
        Picture in(c.w, c.h, c.ys, c.uvs);
        // The seed depends on level and width, so the levels of one layout run on different noise.
        in.FillNoise(uint32_t(level + c.w));
        Picture separate(c.w, c.h, c.ys, c.uvs, 0x77);
        // The copy is taken before either call, so both runs start from the same samples, and in
        // is left as the reference for the last check.
        Picture inPlace = in;
        ASSERT_EQ(Process(e, in, separate.data()), ENH_OK);
        // Here each sample written replaces one of the input. If the engine read a sample again
        // after writing it, the result would differ from the separate buffer.
        ASSERT_EQ(Process(e, inPlace, inPlace.data()), ENH_OK);
        // The row padding keeps its own old contents; compare every sample.
        for (int r = 0; r < c.h; ++r)
            for (int col = 0; col < c.w; ++col)
                ASSERT_EQ(inPlace.Y(r, col), separate.Y(r, col)) << r << "," << col;
        // Halves are rounded down: the 101 x 77 layout has 50 x 38 samples in each chroma plane.
        for (int r = 0; r < c.h / 2; ++r)
            for (int col = 0; col < c.w / 2; ++col) {
                ASSERT_EQ(inPlace.U(r, col), separate.U(r, col));
                ASSERT_EQ(inPlace.V(r, col), separate.V(r, col));
            }
        EXPECT_NE(in.bytes, inPlace.bytes); // the picture did change
    }
}

// The strides of "PaddedRows" and "OddSize" are wider than their rows, so stepping by width
// instead of stride would show up there.
INSTANTIATE_TEST_SUITE_P(
    Layouts, HazeLayoutTest,
    testing::Values(LayoutCase{"Cif", 352, 288, 352, 176},
                    LayoutCase{"PaddedRows", 100, 60, 128, 64},
                    LayoutCase{"OddSize", 101, 77, 112, 56},
                    LayoutCase{"Tiny", 4, 4, 4, 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct OddCase {
    const char* name;
    int w, h;
};
void PrintTo(const OddCase& c, std::ostream* os)
{
    *os << c.name;
}
class HazeOddSizeTest : public testing::TestWithParam<OddCase> {};

// Every luma sample is written: the whole blocks as in the picture cut to them, an
// odd last column or row through the tables with the dark value of the block beside
// it. That is what the cut picture gives where its last block's right column and
// bottom row (which its dark map does not read) hold the odd column and row.
TEST_P(HazeOddSizeTest, WritesTheLastRowAndColumnWithTheBlockBesideThem)
{
    const auto c = GetParam();
    // Three bytes of padding per luma row make column c.w a valid address outside the picture,
    // which the last check reads. The other pictures of the test use the same strides, so their
    // rows start at the same offsets.
    const int ys = c.w + 3;
    const int uvs = c.w / 2 + 1;
    Picture in(c.w, c.h, ys, uvs);
    in.FillNoise(9);
    Picture out(c.w, c.h, ys, uvs, 0xA5);

    // Rounds down to whole blocks: 41 x 31 becomes 40 x 30.
    const int ew = c.w / 2 * 2, eh = c.h / 2 * 2;
    Picture cut(ew, eh, ys, uvs);
    for (int r = 0; r < eh; ++r)
        std::copy_n(&in.Y(r, 0), ew, &cut.Y(r, 0));
    for (int r = 0; r < eh / 2; ++r) {
        std::copy_n(&in.U(r, 0), ew / 2, &cut.U(r, 0));
        std::copy_n(&in.V(r, 0), ew / 2, &cut.V(r, 0));
    }
    Picture folded = cut;
    for (int r = 0; r < c.h; ++r)
        for (int col = 0; col < c.w; ++col)
            if (r >= eh || col >= ew)
                folded.Y(std::min(r, eh - 1), std::min(col, ew - 1)) = in.Y(r, col);
    Picture cutOut(ew, eh, ys, uvs), foldedOut(ew, eh, ys, uvs);

    HazeRemoveEngine e;
    ASSERT_EQ(e.start(), ENH_OK);
    ASSERT_EQ(Process(e, in, out.data()), ENH_OK);
    ASSERT_EQ(Process(e, cut, cutOut.data()), ENH_OK);
    ASSERT_EQ(Process(e, folded, foldedOut.data()), ENH_OK);
    for (int r = 0; r < c.h; ++r)
        for (int col = 0; col < c.w; ++col) {
            // Inside the whole blocks the odd column or row must have no influence, so the result
            // equals that of the cut picture, which never held those samples.
            if (r < eh && col < ew)
                ASSERT_EQ(out.Y(r, col), cutOut.Y(r, col)) << r << "," << col;
            else
                ASSERT_EQ(out.Y(r, col), foldedOut.Y(std::min(r, eh - 1), std::min(col, ew - 1)))
                    << r << "," << col;
        }
    // Chroma has no samples for an odd last column or row, so both planes must match the cut
    // picture throughout.
    for (int r = 0; r < c.h / 2; ++r)
        for (int col = 0; col < c.w / 2; ++col) {
            ASSERT_EQ(out.U(r, col), cutOut.U(r, col));
            ASSERT_EQ(out.V(r, col), cutOut.V(r, col));
        }
    // The row padding is not the picture's and stays as it was.
    EXPECT_EQ(out.Y(0, c.w), 0xA5);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HazeOddSizeTest,
                         testing::Values(OddCase{"OddWidth", 41, 30}, OddCase{"OddHeight", 40, 31},
                                         OddCase{"BothOdd", 41, 31}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The effect on haze -----------------------------------------------------

double LumaStdDev(Picture& p)
{
    // Uses the mean of the squares less the square of the mean, which needs one pass. Samples 100
    // and 140 give 14800 - 14400 = 400, so a deviation of 20. The picture must not be empty, since
    // n is a divisor.
    double sum = 0, sq = 0;
    const double n = double(p.width) * p.height;
    for (int r = 0; r < p.height; ++r)
        for (int c = 0; c < p.width; ++c) {
            sum += p.Y(r, c);
            sq += double(p.Y(r, c)) * p.Y(r, c);
        }
    const double mean = sum / n;
    return std::sqrt(sq / n - mean * mean);
}

class HazeContrastTest : public testing::TestWithParam<int> {};

TEST_P(HazeContrastTest, HazySceneComesOutWithMoreContrast)
{
    // A scene of soft bars and blocks, blended 60 % toward a bright airlight.
    const int w = 320, h = 240;
    Picture scene(w, h);
    // Bars alternate between 30 and 150, and a ramp from left to right adds 0 to 39, so the luma
    // lies in 30..189 and the sum fits a byte.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            scene.Y(r, c) = uint8_t(30 + ((c / 40 + r / 30) % 2) * 120 + (c * 40) / w);
    for (int r = 0; r < h / 2; ++r)
        for (int c = 0; c < w / 2; ++c) {
            scene.U(r, c) = uint8_t(100 + (c * 50) / (w / 2));
            scene.V(r, c) = uint8_t(150 - (r * 40) / (h / 2));
        }
    const double haze = 0.6;
    Picture hazy = scene;
    // Keeps 40 % of the sample and adds 60 % of the haze value. Against 235, luma 30 becomes 12 +
    // 141 = 153 and 189 becomes 217, so a span of 159 shrinks to 64. Chroma is drawn toward 128,
    // which washes out the colour.
    auto blend = [&](uint8_t s, double air) { return uint8_t(std::lround(s * (1 - haze) + air * haze)); };
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            hazy.Y(r, c) = blend(scene.Y(r, c), 235);
    for (int r = 0; r < h / 2; ++r)
        for (int c = 0; c < w / 2; ++c) {
            hazy.U(r, c) = blend(scene.U(r, c), 128);
            hazy.V(r, c) = blend(scene.V(r, c), 128);
        }

    HazeRemoveEngine e;
    ASSERT_EQ(e.start(), ENH_OK);
    ASSERT_EQ(e.setDefogLevel(GetParam()), ENH_OK);
    Picture out(w, h);
    ASSERT_EQ(Process(e, hazy, out.data()), ENH_OK);
    const double before = LumaStdDev(hazy);
    const double after = LumaStdDev(out);
    // The blend scales the deviation by about 0.4, so undoing it fully would multiply it by about
    // 2.5. The test asks for more than 1.3 times, which leaves room for the differences between
    // the levels.
    EXPECT_GT(after, before * 1.3) << "before " << before << " after " << after;
    // The restoration pulls the hazy picture back toward the scene.
    double errBefore = 0, errAfter = 0;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Both samples are promoted to int before the subtraction, so the difference can be
            // negative and abs sees its true size.
            errBefore += std::abs(hazy.Y(r, c) - scene.Y(r, c));
            errAfter += std::abs(out.Y(r, c) - scene.Y(r, c));
        }
    // More contrast alone could also come from distortion; a smaller summed error shows that the
    // change goes toward the scene.
    EXPECT_LT(errAfter, errBefore);
}

INSTANTIATE_TEST_SUITE_P(Levels, HazeContrastTest, testing::Values(0, 1, 2),
                         [](const auto& info) { return "level" + std::to_string(info.param); });

} // namespace
