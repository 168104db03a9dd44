/*
 * Checks the table of player ports from both sides: through the exported functions, and directly
 * in g_PlayerPorts and the process-wide settings behind them. The fixtures call LibraryLoad first,
 * which hands out defaults only once, so the tests in a process share one table. A value set in
 * one test is therefore still there in the next, and tests that change colours, open flags or
 * modes put them back before they end. The last group needs no table at all: it pins exports whose
 * result does not depend on their arguments.
 */
#include <gtest/gtest.h>

#include "ports/Lifecycle.h"
#include "ports/PlayerPort.h"
#include "ports/ProcessSettings.h"
#include "Tavlo_PlaySDK.h"

using namespace tavlo;

namespace {

class PortTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LibraryLoad(); }
};

// A freshly loaded library answers for every client port as for a port that nothing
// has touched.
TEST_F(PortTable, EveryClientPortAnswersWithItsDefaultsAfterLoad)
{
    for (uint32_t i = 0; i < kClientPortCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Tavlo_MP4Play_IsFreePort(i), 1);
        EXPECT_EQ(Tavlo_MP4Play_GetStreamOpenMode(i), -1);
        // Starts at values other than the expected ones, so an export that returns 1 without
        // writing anything fails; the picture quality further down starts at -1 for the same
        // reason, as its default is 0.
        int32_t width = 0, height = 0;
        ASSERT_EQ(Tavlo_MP4Play_GetPictureSize(i, &width, &height), 1);
        EXPECT_EQ(width, 352);
        EXPECT_EQ(height, 288);
        int32_t v[4] = {};
        ASSERT_EQ(Tavlo_MP4Play_GetColor(i, 0, &v[0], &v[1], &v[2], &v[3]), 1);
        EXPECT_EQ(v[0], 8);
        EXPECT_EQ(v[1], 8);
        EXPECT_EQ(v[2], 8);
        EXPECT_EQ(v[3], 8);
        int32_t quality = -1;
        ASSERT_EQ(Tavlo_MP4Play_GetPictureQuality(i, &quality), 1);
        EXPECT_EQ(quality, 0);
    }
}

// A second load gives no defaults again: what a client set stays.
TEST_F(PortTable, LoadRunsOnce)
{
    // 12 differs from the default 8, so a second load that handed out defaults again would be
    // seen.
    ASSERT_EQ(Tavlo_MP4Play_ChangeBright(3, 12), 1);
    LibraryLoad();
    int32_t v[4] = {};
    ASSERT_EQ(Tavlo_MP4Play_GetColor(3, 0, &v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_EQ(v[0], 12);
    // Back to the default, which other tests expect to find on each client port.
    ASSERT_EQ(Tavlo_MP4Play_ChangeBright(3, 8), 1);
}

// Compares addresses only, so it needs no loaded library. The last two numbers are negative when
// read as signed and must not pass as small indexes.
TEST(PortCheck, OnlyClientPortsAreReachable)
{
    EXPECT_EQ(ClientPort(0), &g_PlayerPorts[0]);
    EXPECT_EQ(ClientPort(127), &g_PlayerPorts[127]);
    EXPECT_EQ(ClientPort(128), nullptr);
    EXPECT_EQ(ClientPort(uint32_t(-1)), nullptr);
    EXPECT_EQ(ClientPort(0x80000000u), nullptr);
}

} // namespace

namespace {

class PortExports : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LibraryLoad(); }
    // The tests raise m_bOpen directly instead of opening a stream, so lowering the flag is all it
    // takes to free the port again.
    void TearDown() override
    {
        for (uint32_t i = 0; i < kClientPortCount; ++i)
            g_PlayerPorts[i].m_Stream.m_bOpen = 0;
    }
};

TEST_F(PortExports, FreePortIsTheLowestNotOpenAndReservesNothing)
{
    EXPECT_EQ(Tavlo_MP4Play_GetFreePort(), 0);
    g_PlayerPorts[0].m_Stream.m_bOpen = 1;
    g_PlayerPorts[1].m_Stream.m_bOpen = 1;
    EXPECT_EQ(Tavlo_MP4Play_GetFreePort(), 2);
    // The same answer twice: asking does not take the port. A caller that wants two ports has to
    // open the first before asking for the second.
    EXPECT_EQ(Tavlo_MP4Play_GetFreePort(), 2);
    EXPECT_EQ(Tavlo_MP4Play_IsFreePort(1), 0);
    EXPECT_EQ(Tavlo_MP4Play_IsFreePort(2), 1);
    for (uint32_t i = 0; i < kClientPortCount; ++i)
        g_PlayerPorts[i].m_Stream.m_bOpen = 1;
    // With no port left the answer is -1, which a caller must check before using it as a port
    // number.
    EXPECT_EQ(Tavlo_MP4Play_GetFreePort(), -1);
    // Port 128 is never a client's, however free.
    EXPECT_EQ(Tavlo_MP4Play_IsFreePort(128), 0);
}

TEST_F(PortExports, ProcessWideValuesComeBackUnchanged)
{
    EXPECT_EQ(Tavlo_MP4Play_GetSdkVersion(), 16);
    // The value is kept as given and not reduced to 0 or 1.
    EXPECT_EQ(Tavlo_MP4Play_AutoSync(5), 5);
    EXPECT_EQ(g_bAutoSync, 5);
    EXPECT_EQ(Tavlo_MP4Play_AutoSync(0), 0);
    EXPECT_EQ(Tavlo_MP4Play_SetDecoderMode(2), 2);
    EXPECT_EQ(g_nDecoderMode, 2);
    // Even a negative mode is stored and returned, so there is no range check to rely on here. The
    // 0 that follows restores the mode, which applies to the whole process.
    EXPECT_EQ(Tavlo_MP4Play_SetDecoderMode(-7), -7);
    EXPECT_EQ(Tavlo_MP4Play_SetDecoderMode(0), 0);
}

// Reads 0 as "no error" and -1 as "not a client port", so the two cases can be told apart.
TEST_F(PortExports, LastErrorIsZeroForClientPortsOnly)
{
    for (uint32_t i = 0; i < kClientPortCount; ++i)
        ASSERT_EQ(Tavlo_MP4Play_GetLastError(i), 0);
    EXPECT_EQ(Tavlo_MP4Play_GetLastError(128), -1);
    EXPECT_EQ(Tavlo_MP4Play_GetLastError(uint32_t(-1)), -1);
}

struct ColourCase {
    const char* name;
    int32_t bright, contrast, saturation, hue;
    TAVLO_BOOL result;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ColourCase. Without it a failure would print the raw bytes of the structure.
void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds the parameter without a second Test base, so the load and the clean-up
// of PortExports still apply.
class SetColor : public PortExports, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(SetColor, AllFourInRangeOrNoneStored)
{
    const auto c = GetParam();
    // Four different starting values, so a partial store or two swapped values would show. With
    // hue18 the first three values are valid and only the last is not: storing while checking
    // would leave 8, 8, 8, 6 instead of 3, 4, 5, 6.
    ASSERT_EQ(Tavlo_MP4Play_SetColor(4, 0, 3, 4, 5, 6), 1);
    // The second argument is 9 here and 0 in the read below, yet the values come back: it does not
    // select a separate set of colours.
    EXPECT_EQ(Tavlo_MP4Play_SetColor(4, 9, c.bright, c.contrast, c.saturation, c.hue), c.result);
    int32_t v[4] = {};
    ASSERT_EQ(Tavlo_MP4Play_GetColor(4, 0, &v[0], &v[1], &v[2], &v[3]), 1);
    if (c.result) {
        EXPECT_EQ(v[0], c.bright);
        EXPECT_EQ(v[1], c.contrast);
        EXPECT_EQ(v[2], c.saturation);
        EXPECT_EQ(v[3], c.hue);
    } else {
        EXPECT_EQ(v[0], 3);
        EXPECT_EQ(v[1], 4);
        EXPECT_EQ(v[2], 5);
        EXPECT_EQ(v[3], 6);
    }
    ASSERT_EQ(Tavlo_MP4Play_SetColor(4, 0, 8, 8, 8, 8), 1);
}

// The bounds row holds both ends of the accepted range, 1 and 17, and the refused rows step just
// outside it with 0 and 18.
INSTANTIATE_TEST_SUITE_P(Values, SetColor,
                         ::testing::Values(ColourCase{"neutral", 8, 8, 8, 8, 1},
                                           ColourCase{"bounds", 1, 17, 1, 17, 1},
                                           ColourCase{"hue18", 8, 8, 8, 18, 0},
                                           ColourCase{"bright0", 0, 8, 8, 8, 0},
                                           ColourCase{"negative", 8, -3, 8, 8, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortExports, BrightAndContrastRange)
{
    EXPECT_EQ(Tavlo_MP4Play_ChangeBright(2, 0), 0);
    EXPECT_EQ(Tavlo_MP4Play_ChangeBright(2, 18), 0);
    // Read after both refusals: a refused value leaves the old one in place and is not clamped to
    // 1 or 17.
    EXPECT_EQ(g_PlayerPorts[2].m_Picture.m_nBright, 8);
    EXPECT_EQ(Tavlo_MP4Play_ChangeBright(2, 17), 1);
    EXPECT_EQ(g_PlayerPorts[2].m_Picture.m_nBright, 17);
    EXPECT_EQ(Tavlo_MP4Play_ChangeContrast(2, 1), 1);
    EXPECT_EQ(g_PlayerPorts[2].m_Picture.m_nContrast, 1);
    EXPECT_EQ(Tavlo_MP4Play_ChangeContrast(2, -1), 0);
    // The extremes of the type are refused like any other value outside the range, and the
    // contrast of 1 set above survives them.
    EXPECT_EQ(Tavlo_MP4Play_ChangeContrast(2, INT32_MIN), 0);
    EXPECT_EQ(Tavlo_MP4Play_ChangeBright(2, INT32_MAX), 0);
    EXPECT_EQ(g_PlayerPorts[2].m_Picture.m_nContrast, 1);
    ASSERT_EQ(Tavlo_MP4Play_SetColor(2, 0, 8, 8, 8, 8), 1);
}

TEST_F(PortExports, GetColorRefusesANullPointer)
{
    int32_t a = -1, b = -1, c = -1;
    // Only the last pointer is null, and the other three outputs keep their -1: the pointers are
    // checked before anything is written.
    EXPECT_EQ(Tavlo_MP4Play_GetColor(0, 0, &a, &b, &c, nullptr), 0);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, -1);
}

} // namespace

namespace {

// Every argument pattern, ports out of range included, gets the same fixed result.
TEST(InertExports, FixedResultsWhateverTheArguments)
{
    // Numbers beyond the client ports are included on purpose: unlike the exports that refuse such
    // a port, these answer the same for all five.
    for (uint32_t port : {0u, 5u, 127u, 128u, 0xFFFFFFFFu}) {
        for (int32_t v : {0, 1, -1, 0x7FFFFFFF}) {
            SCOPED_TRACE(testing::Message() << port << " " << v);
            EXPECT_EQ(Tavlo_MP4Play_SetOverlayMode(port, v, uint32_t(v)), 1);
            EXPECT_EQ(Tavlo_MP4Play_GetOverlayMode(port), 0);
            EXPECT_EQ(Tavlo_MP4Play_GetColorKey(port), 0);
            EXPECT_EQ(Tavlo_MP4Play_GetDisplayBuf(port), 0);
            EXPECT_EQ(Tavlo_MP4Play_Refresh(port), 0);
            EXPECT_EQ(Tavlo_MP4Play_RefreshPlay(port), 1);
            EXPECT_EQ(Tavlo_MP4Play_SetAudioMode(uint32_t(v)), 1);
            EXPECT_EQ(Tavlo_MP4Play_StopRecord(port), 1);
            EXPECT_EQ(Tavlo_MP4Play_SetDisplayBuf(port, uint32_t(v)), 1);
            // The value 0 passes a null file name and the others a real string, so both forms get
            // the same 1.
            EXPECT_EQ(Tavlo_MP4Play_StartRecord(port, v ? "x.rec" : nullptr), 1);
            EXPECT_EQ(Tavlo_MP4Play_StopVideoAnalysis(port, v), 1);
        }
    }
}

} // namespace
