// The enhancement chain of the decoder wrapper over the real libraries, their calls
// noted: what runs for each combination of switches and on which planes, the results
// beside the libraries run by hand, engines started when needed at the stored level,
// the defog engine and the work buffer given up when all is off, the work buffer's
// size and planes, and the stages that a library refuses.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CountedEnhance.h"
#include "EnhanceTestSupport.h"
#include "decode/CVideoDecoder.h"

namespace tavlo {
namespace {

using test::CountedEnhance;
using test::DecodedPicture;
using test::EnhanceCall;
using test::Lib;
using test::Op;
using test::PictureDifference;
using test::ReferenceChain;

class EnhanceChain : public testing::Test {
protected:
    void SetUp() override { dec.SetEnhanceCalls(CountedEnhance::Calls()); }
    void TearDown() override { CountedEnhance::Clear(); }

    void Switch(bool stab, bool defog, bool hd)
    {
        dec.m_bStab = stab ? 1 : 0;
        dec.m_bDefog = defog ? 1 : 0;
        dec.m_bHDReady = hd ? 1 : 0;
    }
    // The chain on a copy of the decoded picture: the copy as the chain left it.
    PictureView Enhance(const PictureView& decoded, DecodeResult expected = DecodeResult::Picture)
    {
        PictureView pic = decoded;
        EXPECT_EQ(dec.Enhance(pic), expected);
        return pic;
    }
    const uint8_t* Buffer() const { return dec.m_pEnhanceBuf.get(); }

    CVideoDecoder dec;
};

bool SameView(const PictureView& a, const PictureView& b)
{
    return a.pY == b.pY && a.pU == b.pU && a.pV == b.pV && a.nWidth == b.nWidth &&
           a.nHeight == b.nHeight && a.nStride == b.nStride && a.nOutputType == b.nOutputType;
}

std::string Letters(const std::vector<Lib>& libs)
{
    std::string s;
    for (Lib l : libs)
        s += l == Lib::Stab ? 'S' : l == Lib::Defog ? 'D' : 'H';
    return s;
}

// ---- What runs for each combination ---------------------------------------------------

struct Combination {
    const char* name;
    bool stab, defog, hd;
    const char* runs; // the libraries' per-picture calls, in order
};
void PrintTo(const Combination& c, std::ostream* os)
{
    *os << c.name;
}


class EnhanceCombination : public EnhanceChain,
                           public testing::WithParamInterface<Combination> {};

TEST_P(EnhanceCombination, RunsTheTablesLibrariesInOrderOnTheStatedPlanes)
{
    const Combination& c = GetParam();
    Switch(c.stab, c.defog, c.hd);
    DecodedPicture decoded(64, 48, 80);
    decoded.Scene(0);
    const PictureView in = decoded.View();
    const PictureView out = Enhance(in);

    EXPECT_EQ(Letters(CountedEnhance::PictureOrder()), c.runs);
    const std::string runs = c.runs;
    if (runs.empty()) {
        EXPECT_TRUE(SameView(out, in));
        EXPECT_EQ(Buffer(), nullptr);
        EXPECT_TRUE(CountedEnhance::Noted().empty());
        return;
    }
    // The first library reads the decoder's planes, the others the work buffer's; all
    // write the work buffer, whose planes are handed on.
    size_t n = 0;
    for (const EnhanceCall& call : CountedEnhance::Noted()) {
        if (call.op != Op::Picture)
            continue;
        EXPECT_EQ(call.y, n == 0 ? in.pY : Buffer()) << "call " << n;
        EXPECT_EQ(call.out, Buffer()) << "call " << n;
        EXPECT_EQ(call.uvStride, 40);
        ++n;
    }
    ASSERT_NE(Buffer(), nullptr);
    EXPECT_EQ(dec.m_nEnhanceBufSize, 2 * 80 * 48);
    EXPECT_EQ(out.pY, Buffer());
    EXPECT_EQ(out.pU, Buffer() + 80 * 48);
    EXPECT_EQ(out.pV, Buffer() + 80 * 48 + 24 * 40);
    EXPECT_EQ(out.nWidth, 64);
    EXPECT_EQ(out.nHeight, 48);
    EXPECT_EQ(out.nStride, 80);
    EXPECT_EQ(out.nOutputType, 0);
    // Each engine that ran was started once, then given the stored level.
    for (char l : runs) {
        const Lib lib = l == 'S' ? Lib::Stab : l == 'D' ? Lib::Defog : Lib::HD;
        EXPECT_EQ(CountedEnhance::Count(lib, Op::Start), 1u) << l;
        EXPECT_EQ(CountedEnhance::Count(lib, Op::Level), 1u) << l;
    }
}

TEST_P(EnhanceCombination, GivesTheLibrariesResultsRunInTurn)
{
    const Combination& c = GetParam();
    Switch(c.stab, c.defog, c.hd);
    ReferenceChain reference(c.runs);
    // Enough pictures for the stabilizer to give stabilized ones.
    for (int i = 0; i < 9; ++i) {
        DecodedPicture decoded(96, 64, 96);
        decoded.Scene(i);
        const PictureView in = decoded.View();
        const PictureView out = Enhance(in);
        if (std::string(c.runs).empty())
            EXPECT_TRUE(SameView(out, in));
        else
            EXPECT_EQ(PictureDifference(out, reference.Run(in)), "") << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, EnhanceCombination,
    testing::Values(Combination{"StabAlone", true, false, false, "S"},
                    Combination{"StabDefog", true, true, false, "SD"},
                    Combination{"StabHD", true, false, true, "SH"},
                    Combination{"AllThree", true, true, true, "SDH"},
                    Combination{"DefogAlone", false, true, false, "D"},
                    Combination{"DefogAndHD", false, true, true, "D"},
                    Combination{"HDAlone", false, false, true, "H"},
                    Combination{"AllOff", false, false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Stabilization switched on beside defog and HD enhancement makes all three run.
TEST_F(EnhanceChain, StabilizationOnBesideDefogAndHDMakesAllThreeRun)
{
    DecodedPicture decoded(64, 48, 64);
    decoded.Scene(1);
    Switch(false, true, true);
    Enhance(decoded.View());
    EXPECT_EQ(Letters(CountedEnhance::PictureOrder()), "D");
    dec.m_bStab = 1;
    Enhance(decoded.View());
    EXPECT_EQ(Letters(CountedEnhance::PictureOrder()), "DSDH");
}

// ---- Levels -----------------------------------------------------------------------------

struct LevelCase {
    const char* name;
    Lib lib;
    int32_t level;
};
void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}


class EnhanceLevel : public EnhanceChain, public testing::WithParamInterface<LevelCase> {
protected:
    void SetLevel(int32_t level)
    {
        switch (GetParam().lib) {
        case Lib::Defog: dec.SetDefogLevel(level); break;
        case Lib::Stab: dec.SetStabLevel(level); break;
        case Lib::HD: dec.SetHDLevel(level); break;
        }
    }
    void SwitchOn()
    {
        const Lib lib = GetParam().lib;
        Switch(lib == Lib::Stab, lib == Lib::Defog, lib == Lib::HD);
    }
    int32_t Handle() const
    {
        switch (GetParam().lib) {
        case Lib::Defog: return dec.m_nDefogHandle;
        case Lib::Stab: return dec.m_nStabHandle;
        case Lib::HD: return dec.m_nHDHandle;
        }
        return -1;
    }
};

TEST_P(EnhanceLevel, ALevelSetBeforeTheStartReachesTheEngineStartedLater)
{
    const LevelCase& c = GetParam();
    SetLevel(c.level);
    EXPECT_TRUE(CountedEnhance::Noted().empty()) << "no engine yet, no call";
    SwitchOn();
    DecodedPicture decoded(64, 48, 64);
    decoded.Scene(2);
    Enhance(decoded.View());
    const std::vector<EnhanceCall> calls = CountedEnhance::Noted();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, Op::Start);
    EXPECT_EQ(calls[1].op, Op::Level);
    EXPECT_EQ(calls[1].handle, Handle());
    EXPECT_EQ(calls[1].level, c.level);
    EXPECT_EQ(calls[2].op, Op::Picture);
}

TEST_P(EnhanceLevel, ALevelReachesAHeldEngineAtOnceAndNoOtherLibrary)
{
    const LevelCase& c = GetParam();
    SwitchOn();
    DecodedPicture decoded(64, 48, 64);
    decoded.Scene(3);
    Enhance(decoded.View());
    ASSERT_NE(Handle(), -1);
    CountedEnhance::Clear();
    SetLevel(c.level);
    const std::vector<EnhanceCall> calls = CountedEnhance::Noted();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].lib, c.lib);
    EXPECT_EQ(calls[0].op, Op::Level);
    EXPECT_EQ(calls[0].handle, Handle());
    EXPECT_EQ(calls[0].level, c.level);
}

INSTANTIATE_TEST_SUITE_P(Libraries, EnhanceLevel,
                         testing::Values(LevelCase{"Defog", Lib::Defog, 2},
                                         LevelCase{"Stab", Lib::Stab, 4},
                                         LevelCase{"HD", Lib::HD, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A level that the library takes in its own way is stored as given, and a new engine
// works at it: defog level 2 and HD level 3 (grade 7) give the libraries' results at
// those levels.
TEST_F(EnhanceChain, ANewEngineWorksAtTheStoredLevel)
{
    dec.SetDefogLevel(2);
    dec.SetHDLevel(3);
    dec.SetStabLevel(-7);
    EXPECT_EQ(dec.m_nDefogLevel, 2);
    EXPECT_EQ(dec.m_nHDLevel, 3);
    EXPECT_EQ(dec.m_nStabLevel, -7);
    DecodedPicture decoded(64, 48, 64);
    decoded.Scene(4);
    Switch(false, true, false);
    EXPECT_EQ(PictureDifference(Enhance(decoded.View()), ReferenceChain("D", 2).Run(decoded.View())),
              "");
    EXPECT_NE(PictureDifference(Enhance(decoded.View()), ReferenceChain("D", 1).Run(decoded.View())),
              "");
    Switch(false, false, true);
    EXPECT_EQ(
        PictureDifference(Enhance(decoded.View()), ReferenceChain("H", 1, 0, 3).Run(decoded.View())),
        "");
}

// ---- Engines and the work buffer over time ---------------------------------------------

TEST_F(EnhanceChain, StabilizationOnOffAndOnAgainKeepsItsOneEngine)
{
    DecodedPicture decoded(64, 48, 64);
    for (int round = 0; round < 3; ++round) {
        Switch(round != 1, false, false);
        for (int i = 0; i < 3; ++i)
            Enhance(decoded.Scene(round * 3 + i).View());
    }
    EXPECT_EQ(CountedEnhance::Count(Lib::Stab, Op::Start), 1u);
    EXPECT_EQ(CountedEnhance::Count(Lib::Stab, Op::Picture), 6u);
    EXPECT_NE(dec.m_nStabHandle, -1);
}

TEST_F(EnhanceChain, AllOffStopsTheDefogEngineAndReleasesTheBufferAtTheNextPicture)
{
    DecodedPicture decoded(64, 48, 64);
    decoded.Scene(5);
    Switch(false, true, false);
    Enhance(decoded.View());
    const int32_t handle = dec.m_nDefogHandle;
    ASSERT_NE(handle, -1);
    ASSERT_NE(Buffer(), nullptr);

    // Nothing happens while nothing is decoded.
    Switch(false, false, false);
    EXPECT_EQ(dec.m_nDefogHandle, handle);
    EXPECT_NE(Buffer(), nullptr);

    CountedEnhance::Clear();
    const PictureView out = Enhance(decoded.View());
    EXPECT_TRUE(SameView(out, decoded.View()));
    const std::vector<EnhanceCall> calls = CountedEnhance::Noted();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].lib, Lib::Defog);
    EXPECT_EQ(calls[0].op, Op::Stop);
    EXPECT_EQ(calls[0].handle, handle);
    EXPECT_EQ(dec.m_nDefogHandle, -1);
    EXPECT_EQ(Buffer(), nullptr);
    EXPECT_EQ(dec.m_nEnhanceBufSize, 0);

    // Once stopped, it is not stopped again; switching defog on starts a new engine.
    Enhance(decoded.View());
    EXPECT_EQ(CountedEnhance::Noted().size(), 1u);
    Switch(false, true, false);
    Enhance(decoded.View());
    EXPECT_EQ(CountedEnhance::Count(Lib::Defog, Op::Start), 1u);
    EXPECT_NE(dec.m_nDefogHandle, -1);
}

// The stabilization and HD libraries have no stop: their handles stay with the port.
TEST_F(EnhanceChain, AllOffKeepsTheStabilizationAndHDHandles)
{
    DecodedPicture decoded(64, 48, 64);
    decoded.Scene(6);
    Switch(true, false, true);
    Enhance(decoded.View());
    const int32_t stab = dec.m_nStabHandle, hd = dec.m_nHDHandle;
    Switch(false, false, false);
    Enhance(decoded.View());
    EXPECT_EQ(dec.m_nStabHandle, stab);
    EXPECT_EQ(dec.m_nHDHandle, hd);
    EXPECT_EQ(Buffer(), nullptr);
    Switch(false, false, true);
    Enhance(decoded.View());
    EXPECT_EQ(CountedEnhance::Count(Lib::HD, Op::Start), 1u);
}

struct LayoutCase {
    const char* name;
    int32_t width, height, stride, type;
    int32_t size;
    ptrdiff_t u, v; // the planes handed on, from the buffer's first byte
};
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}


class EnhanceLayout : public EnhanceChain, public testing::WithParamInterface<LayoutCase> {};

// HD enhancement alone: the work buffer is 2 x stride x height bytes, U follows the
// luma rows and V the height / 2 chroma rows (where the libraries write it).
TEST_P(EnhanceLayout, TheWorkBufferHasItsSizeAndPlanes)
{
    const LayoutCase& c = GetParam();
    Switch(false, false, true);
    DecodedPicture decoded(c.width, c.height, c.stride, c.type);
    decoded.Scene(7);
    const PictureView out = Enhance(decoded.View());
    ASSERT_NE(Buffer(), nullptr);
    EXPECT_EQ(dec.m_nEnhanceBufSize, c.size);
    EXPECT_EQ(out.pY, Buffer());
    EXPECT_EQ(out.pU - Buffer(), c.u);
    EXPECT_EQ(out.pV - Buffer(), c.v);
    EXPECT_EQ(out.nStride, c.stride);
    EXPECT_EQ(out.nOutputType, c.type);
    EXPECT_EQ(PictureDifference(out, ReferenceChain("H").Run(decoded.View())), "");
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, EnhanceLayout,
    testing::Values(LayoutCase{"D1", 704, 576, 704, 0, 811008, 405504, 506880},
                    LayoutCase{"Cif", 352, 288, 352, 0, 202752, 101376, 126720},
                    // V after 287 chroma rows, not at stride x height x 5 / 4 (506,000).
                    LayoutCase{"OddHeight", 704, 575, 704, 0, 809600, 404800, 505824},
                    // Chroma rows 352 apart: V at 507,456, not 507,600.
                    LayoutCase{"OddStride", 703, 576, 705, 0, 812160, 406080, 507456},
                    // Output type 1: chroma rows a whole stride apart in the buffer too.
                    LayoutCase{"OutputType1", 704, 576, 704, 1, 811008, 405504, 608256}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnhanceChain, AnotherPictureSizeReplacesTheBuffer)
{
    Switch(false, false, true);
    DecodedPicture d1(704, 576, 704), cif(352, 288, 352);
    Enhance(d1.Scene(0).View());
    EXPECT_EQ(dec.m_nEnhanceBufSize, 811008);
    const PictureView out = Enhance(cif.Scene(1).View());
    EXPECT_EQ(dec.m_nEnhanceBufSize, 202752);
    EXPECT_EQ(out.pY, Buffer());
    EXPECT_EQ(PictureDifference(out, ReferenceChain("H").Run(cif.View())), "");
    EXPECT_EQ(CountedEnhance::Count(Lib::HD, Op::Start), 1u);
}

// The same picture with its chroma rows half a stride or a whole stride apart gives
// the same enhanced picture, each in its own layout.
TEST_F(EnhanceChain, OutputType1IsEnhancedWithItsChromaAWholeStrideApart)
{
    for (const char* runs : {"D", "H", "SDH"}) {
        const std::string r = runs;
        CVideoDecoder half, whole;
        half.SetEnhanceCalls(CountedEnhance::Calls());
        whole.SetEnhanceCalls(CountedEnhance::Calls());
        for (CVideoDecoder* d : {&half, &whole}) {
            d->m_bStab = r.find('S') != std::string::npos;
            d->m_bDefog = r.find('D') != std::string::npos;
            d->m_bHDReady = r.find('H') != std::string::npos;
        }
        for (int i = 0; i < 8; ++i) {
            DecodedPicture a(96, 64, 112, 0), b(96, 64, 112, 1);
            PictureView pa = a.Scene(i).View(), pb = b.Scene(i).View();
            ASSERT_EQ(half.Enhance(pa), DecodeResult::Picture);
            ASSERT_EQ(whole.Enhance(pb), DecodeResult::Picture);
            EXPECT_EQ(pb.nOutputType, 1);
            EXPECT_EQ(pb.pV - pb.pU, 32 * 112);
            EXPECT_EQ(PictureDifference(pb, pa), "") << runs << ", picture " << i;
        }
    }
}

// ---- Odd sizes --------------------------------------------------------------------------

struct OddCase {
    const char* name;
    int32_t width, height, stride;
    const char* runs;
};

void PrintTo(const OddCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnhanceOddSize : public EnhanceChain, public testing::WithParamInterface<OddCase> {};

// Every byte of the picture handed on (every luma sample, an odd last row and column
// too, and the chroma of the whole blocks) is written for that picture: the chain's
// result equals the libraries' into a buffer that held only a fill byte before it,
// picture after picture of different content.
TEST_P(EnhanceOddSize, EveryByteOfThePictureHandedOnIsWrittenForIt)
{
    const OddCase& c = GetParam();
    const std::string runs = c.runs;
    Switch(runs.find('S') != std::string::npos, runs.find('D') != std::string::npos,
           runs.find('H') != std::string::npos);
    ReferenceChain reference(runs);
    reference.FillBeforeEachPicture(0x11);
    for (int i = 0; i < 8; ++i) {
        DecodedPicture decoded(c.width, c.height, c.stride);
        if (i % 2)
            decoded.Scene(i);
        else
            decoded.Noise(uint32_t(i + 1));
        const PictureView out = Enhance(decoded.View());
        ASSERT_EQ(out.pY, Buffer());
        ASSERT_EQ(PictureDifference(out, reference.Run(decoded.View())), "") << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, EnhanceOddSize,
    testing::Values(OddCase{"DefogOddWidth", 97, 64, 104, "D"},
                    OddCase{"DefogOddHeight", 96, 71, 96, "D"},
                    OddCase{"DefogBothOdd", 97, 71, 97, "D"},
                    OddCase{"StabOddWidth", 97, 64, 97, "S"},
                    OddCase{"StabBothOdd", 97, 71, 104, "S"},
                    OddCase{"StabHalfSizeBothOdd", 1281, 721, 1296, "S"},
                    OddCase{"HDBothOdd", 97, 71, 104, "H"},
                    OddCase{"AllThreeBothOdd", 97, 71, 104, "SDH"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Refused stages ---------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    bool stab, defog, hd;
    Lib lib;         // the library that refuses
    bool startFails; // its Start gives no handle; else it refuses the picture
    const char* runs; // the per-picture calls made
    const char* handsOn; // the stages whose picture is handed on; "": the decoder's
};
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}


class EnhanceRefusal : public EnhanceChain, public testing::WithParamInterface<RefusalCase> {};

// A refused stage writes nothing: what the stages before it made is handed on (the
// decoder's picture when it is the first) and the stages after it do not run. A failed
// Start makes no call with handle -1 and is tried again at the next picture.
TEST_P(EnhanceRefusal, HandsOnWhatTheStagesBeforeMadeAndSkipsTheStagesAfter)
{
    const RefusalCase& c = GetParam();
    Switch(c.stab, c.defog, c.hd);
    ReferenceChain reference(c.handsOn);
    // Enough moving pictures for the stabilizer to hand on older ones.
    for (int picture = 1; picture <= 9; ++picture) {
        DecodedPicture decoded(96, 64, 96);
        decoded.Scene(picture);
        CountedEnhance::Clear();
        (c.startFails ? CountedEnhance::startFails : CountedEnhance::pictureRefused)[size_t(c.lib)] =
            true;
        const PictureView in = decoded.View();
        const PictureView out = Enhance(in);
        if (std::string(c.handsOn).empty()) {
            EXPECT_TRUE(SameView(out, in)) << "picture " << picture;
        } else {
            ASSERT_NE(Buffer(), nullptr);
            EXPECT_EQ(out.pY, Buffer()) << "picture " << picture;
            EXPECT_EQ(PictureDifference(out, reference.Run(in)), "") << "picture " << picture;
        }
        EXPECT_EQ(Letters(CountedEnhance::PictureOrder()), c.runs) << "picture " << picture;
        for (const EnhanceCall& call : CountedEnhance::Noted())
            if (call.op != Op::Start) {
                EXPECT_NE(call.handle, -1);
            }
        if (c.startFails) {
            EXPECT_EQ(CountedEnhance::Count(c.lib, Op::Start), 1u) << "picture " << picture;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, EnhanceRefusal,
    testing::Values(RefusalCase{"StabStartFails", true, true, true, Lib::Stab, true, "", ""},
                    RefusalCase{"StabRefuses", true, true, true, Lib::Stab, false, "S", ""},
                    RefusalCase{"DefogStartFailsAfterStab", true, true, true, Lib::Defog, true,
                                "S", "S"},
                    RefusalCase{"DefogRefusesAfterStab", true, true, true, Lib::Defog, false,
                                "SD", "S"},
                    RefusalCase{"HDStartFailsAfterStab", true, false, true, Lib::HD, true, "S",
                                "S"},
                    RefusalCase{"HDRefusesAfterStab", true, false, true, Lib::HD, false, "SH",
                                "S"},
                    RefusalCase{"HDRefusesAfterStabAndDefog", true, true, true, Lib::HD, false,
                                "SDH", "SD"},
                    RefusalCase{"DefogStartFails", false, true, false, Lib::Defog, true, "", ""},
                    RefusalCase{"HDStartFails", false, false, true, Lib::HD, true, "", ""},
                    RefusalCase{"HDRefuses", false, false, true, Lib::HD, false, "H", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The defog library refuses a black picture (its airlight is 0) and writes nothing: the
// decoder's picture goes on, not the unwritten work buffer.
TEST_F(EnhanceChain, ABlackPictureThatDefogRefusesGoesOnAsDecoded)
{
    Switch(false, true, false);
    DecodedPicture black(64, 48, 64);
    black.Flat(0, 128, 128);
    const PictureView out = Enhance(black.View());
    EXPECT_EQ(CountedEnhance::Count(Lib::Defog, Op::Picture), 1u);
    EXPECT_TRUE(SameView(out, black.View()));
}

// A picture whose rows are longer than its stride, or whose work buffer would not fit
// the buffer's 32-bit size (the stated 32-bit product would wrap to a buffer too small),
// fits no work buffer: it goes on as decoded, nothing is allocated and no library is
// called.
TEST_F(EnhanceChain, APictureThatFitsNoWorkBufferGoesOnAsDecoded)
{
    Switch(true, true, true);
    DecodedPicture decoded(64, 48, 64);
    for (int32_t stride : {32, 0, -64, 22369622}) {
        PictureView in = decoded.View();
        in.nStride = stride;
        const PictureView out = Enhance(in);
        EXPECT_TRUE(SameView(out, in)) << stride;
        EXPECT_EQ(Buffer(), nullptr) << stride;
    }
    EXPECT_TRUE(CountedEnhance::Noted().empty());
}

} // namespace
} // namespace tavlo
