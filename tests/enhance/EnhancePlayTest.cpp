// The enhancement switches of the player library end to end: recordings written at
// test time played with decode callbacks, each enhanced picture beside the libraries'
// own result on the plain decoded picture.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "EnhancePlaySupport.h"

namespace tavlo {
namespace {

using test::Handed;
using test::PictureDifference;
using test::ReferenceChain;
using test::ViewOf;

constexpr uint32_t kFrames = 30;

class EnhancePlay : public testing::Test {
protected:
    static void SetUpTestSuite() { playtest::UseNullSound(); }
    void SetUp() override { test::WriteScene(file, kFrames); }

    // The recording played with nothing switched on.
    std::vector<Handed> Plain(uint32_t port) { return test::PlayAndCapture(port, file.Path(), kFrames); }

    playtest::TempFile file{"enhance"};
};

void AllOff(uint32_t port)
{
    Tavlo_MP4Play_StoptDefog(port);
    Tavlo_MP4Play_StopVideoStab(port);
    Tavlo_MP4Play_StopHDReady(port);
}

// ---- Picture for picture the libraries' result -----------------------------------------

struct PlayCase {
    const char* name;
    uint32_t port; // a port of its own, so that no earlier stabilizer carries on
    std::function<void(uint32_t)> switchOn;
    const char* runs;
    int32_t defogLevel, stabLevel, hdLevel;
};

void PrintTo(const PlayCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnhancePlayCase : public EnhancePlay, public testing::WithParamInterface<PlayCase> {};

TEST_P(EnhancePlayCase, EveryPictureIsTheLibrariesResultOnThePlainPicture)
{
    const PlayCase& c = GetParam();
    const std::vector<Handed> plain = Plain(c.port);
    ASSERT_EQ(plain.size(), kFrames);
    c.switchOn(c.port);
    const std::vector<Handed> enhanced = test::PlayAndCapture(c.port, file.Path(), kFrames);
    AllOff(c.port);
    ASSERT_EQ(enhanced.size(), kFrames);

    ReferenceChain reference(c.runs, c.defogLevel, c.stabLevel, c.hdLevel);
    for (size_t i = 0; i < kFrames; ++i) {
        ASSERT_NE(PictureDifference(ViewOf(enhanced[i]), ViewOf(plain[i])), "")
            << "picture " << i << " was not enhanced";
        ASSERT_EQ(PictureDifference(ViewOf(enhanced[i]), reference.Run(ViewOf(plain[i]))), "")
            << "picture " << i;
        EXPECT_EQ(enhanced[i].info.width, plain[i].info.width);
        EXPECT_EQ(enhanced[i].info.height, plain[i].info.height);
        EXPECT_EQ(enhanced[i].info.type, plain[i].info.type);
        EXPECT_EQ(enhanced[i].size, plain[i].size);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, EnhancePlayCase,
    testing::Values(
        PlayCase{"DefogAlone", 40, [](uint32_t p) { Tavlo_MP4Play_StartDefog(p); }, "D", 1, 0, 2},
        PlayCase{"HDAlone", 41, [](uint32_t p) { Tavlo_MP4Play_StartHDReady(p); }, "H", 1, 0, 2},
        // Without stabilization, HD enhancement beside defog does not run.
        PlayCase{"DefogAndHDGiveDefogAlone", 42,
                 [](uint32_t p) {
                     Tavlo_MP4Play_StartDefog(p);
                     Tavlo_MP4Play_StartHDReady(p);
                 },
                 "D", 1, 0, 2},
        PlayCase{"AllThreeInOrderStabDefogHD", 43,
                 [](uint32_t p) {
                     Tavlo_MP4Play_StartHDReady(p);
                     Tavlo_MP4Play_StartDefog(p);
                     Tavlo_MP4Play_StartVideoStab(p);
                 },
                 "SDH", 1, 0, 2},
        // Levels set before the engines exist reach them when they start.
        PlayCase{"LevelsSetBeforeTheStart", 44,
                 [](uint32_t p) {
                     Tavlo_MP4Play_SetDefogLevel(p, 2);
                     Tavlo_MP4Play_SetVideoStabLevel(p, 4);
                     Tavlo_MP4Play_SetHDReadyLevel(p, 3);
                     Tavlo_MP4Play_StartVideoStab(p);
                     Tavlo_MP4Play_StartDefog(p);
                     Tavlo_MP4Play_StartHDReady(p);
                 },
                 "SDH", 2, 4, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Switching while the port plays ------------------------------------------------------

// Stabilization switched off and on again from the decode callback carries on with its
// one engine and the pictures it held: the pictures while on are one stabilizer's
// results over exactly those pictures, the ones while off are the plain pictures.
TEST_F(EnhancePlay, StabilizationOffAndOnAgainCarriesOnWithItsEngine)
{
    constexpr uint32_t kPort = 45;
    const std::vector<Handed> plain = Plain(kPort);
    ASSERT_EQ(plain.size(), kFrames);
    Tavlo_MP4Play_StartVideoStab(kPort);
    // Each switch acts at the next picture.
    const std::vector<Handed> played = test::PlayAndCapture(kPort, file.Path(), kFrames, [](size_t i) {
        if (i == 9)
            Tavlo_MP4Play_StopVideoStab(kPort);
        if (i == 14)
            Tavlo_MP4Play_StartVideoStab(kPort);
    });
    AllOff(kPort);
    ASSERT_EQ(played.size(), kFrames);

    ReferenceChain stabilizer("S");
    for (size_t i = 0; i < kFrames; ++i) {
        const bool on = i <= 9 || i >= 15;
        if (on) {
            ASSERT_EQ(PictureDifference(ViewOf(played[i]), stabilizer.Run(ViewOf(plain[i]))), "")
                << "picture " << i;
        } else {
            ASSERT_EQ(PictureDifference(ViewOf(played[i]), ViewOf(plain[i])), "") << "picture " << i;
        }
    }
    // A new stabilizer would give picture 15 itself while it fills its window.
    EXPECT_NE(PictureDifference(ViewOf(played[15]), ViewOf(plain[15])), "");
}

// Defog switched off from the decode callback: from the next picture on, the plain
// pictures again (the decoder's own planes); on again, the library's result.
TEST_F(EnhancePlay, DefogOffGivesThePlainPicturesAtOnceAndOnAgainDefogs)
{
    constexpr uint32_t kPort = 46;
    const std::vector<Handed> plain = Plain(kPort);
    ASSERT_EQ(plain.size(), kFrames);
    Tavlo_MP4Play_StartDefog(kPort);
    const std::vector<Handed> played = test::PlayAndCapture(kPort, file.Path(), kFrames, [](size_t i) {
        if (i == 4)
            Tavlo_MP4Play_StoptDefog(kPort);
        if (i == 19)
            Tavlo_MP4Play_StartDefog(kPort);
    });
    AllOff(kPort);
    ASSERT_EQ(played.size(), kFrames);
    ReferenceChain defog("D");
    for (size_t i = 0; i < kFrames; ++i) {
        const bool on = i <= 4 || i >= 20;
        const PictureView want = on ? defog.Run(ViewOf(plain[i])) : ViewOf(plain[i]);
        ASSERT_EQ(PictureDifference(ViewOf(played[i]), want), "") << "picture " << i;
    }
    // While on, the pictures come from the one work buffer; off, from elsewhere.
    EXPECT_EQ(played[0].y, played[4].y);
    EXPECT_NE(played[5].y, played[4].y);
    EXPECT_NE(played[20].y, played[19].y);
}

// ---- The port check ---------------------------------------------------------------------

TEST(EnhanceExportsInPlayer, EverySwitchAndLevelExportRefusesPort128)
{
    for (uint32_t port : {128u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Tavlo_MP4Play_StartDefog(port), 0);
        EXPECT_EQ(Tavlo_MP4Play_SetDefogLevel(port, 1), 0);
        EXPECT_EQ(Tavlo_MP4Play_StoptDefog(port), 0);
        EXPECT_EQ(Tavlo_MP4Play_StartVideoStab(port), 0);
        EXPECT_EQ(Tavlo_MP4Play_SetVideoStabLevel(port, 1), 0);
        EXPECT_EQ(Tavlo_MP4Play_StopVideoStab(port), 0);
        EXPECT_EQ(Tavlo_MP4Play_StartHDReady(port), 0);
        EXPECT_EQ(Tavlo_MP4Play_SetHDReadyLevel(port, 1), 0);
        EXPECT_EQ(Tavlo_MP4Play_StopHDReady(port), 0);
    }
    for (uint32_t port : {0u, 127u}) {
        EXPECT_EQ(Tavlo_MP4Play_SetDefogLevel(port, 1), 1);
        EXPECT_EQ(Tavlo_MP4Play_SetVideoStabLevel(port, 0), 1);
        EXPECT_EQ(Tavlo_MP4Play_SetHDReadyLevel(port, 2), 1);
        EXPECT_EQ(Tavlo_MP4Play_StartDefog(port), 1);
        EXPECT_EQ(Tavlo_MP4Play_StoptDefog(port), 1);
        EXPECT_EQ(Tavlo_MP4Play_StartVideoStab(port), 1);
        EXPECT_EQ(Tavlo_MP4Play_StopVideoStab(port), 1);
        EXPECT_EQ(Tavlo_MP4Play_StartHDReady(port), 1);
        EXPECT_EQ(Tavlo_MP4Play_StopHDReady(port), 1);
    }
}

} // namespace
} // namespace tavlo
