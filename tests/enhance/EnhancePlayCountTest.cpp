// The enhancement switches end to end inside the test program (the player's
// components linked in, its load run once), the libraries' calls noted: one
// stabilizer across on, off and on again; the defog engine stopped and the work buffer
// released at the first picture with everything off; a level set before the start
// given to the engine when it starts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CountedEnhance.h"
#include "EnhancePlaySupport.h"
#include "LoadedPlayer.h"
#include "ports/PlayerPort.h"

namespace tavlo {
namespace {

using test::CountedEnhance;
using test::EnhanceCall;
using test::Handed;
using test::Lib;
using test::Op;

constexpr uint32_t kFrames = 30;

class EnhancePlayCount : public test::LoadedPlayer {
protected:
    void SetUp() override
    {
        test::WriteScene(file, kFrames);
        decoder().SetEnhanceCalls(CountedEnhance::Calls());
    }
    void TearDown() override
    {
        Tavlo_MP4Play_StoptDefog(kPort);
        Tavlo_MP4Play_StopVideoStab(kPort);
        Tavlo_MP4Play_StopHDReady(kPort);
        CountedEnhance::Clear();
    }
    std::vector<Handed> Play(std::function<void(size_t)> onPicture = {})
    {
        return test::PlayAndCapture(kPort, file.Path(), kFrames, std::move(onPicture));
    }
    static CVideoDecoder& decoder() { return g_PlayerPorts[kPort].m_VideoDecoder; }

    static constexpr uint32_t kPort = 50;
    playtest::TempFile file{"enhance_count"};
};

TEST_F(EnhancePlayCount, StabilizationOnOffAndOnAgainMakesOneStart)
{
    ASSERT_EQ(Tavlo_MP4Play_StartVideoStab(kPort), 1);
    const auto played = Play([](size_t i) {
        if (i == 9)
            Tavlo_MP4Play_StopVideoStab(kPort);
        if (i == 14)
            Tavlo_MP4Play_StartVideoStab(kPort);
    });
    ASSERT_EQ(played.size(), kFrames);
    EXPECT_EQ(CountedEnhance::Count(Lib::Stab, Op::Start), 1u);
    EXPECT_EQ(CountedEnhance::Count(Lib::Stab, Op::Picture), kFrames - 5);
    // Another run of the port keeps the same engine too.
    Play();
    EXPECT_EQ(CountedEnhance::Count(Lib::Stab, Op::Start), 1u);
}

TEST_F(EnhancePlayCount, AllOffStopsTheDefogEngineAndReleasesTheBufferAtTheNextPicture)
{
    ASSERT_EQ(Tavlo_MP4Play_StartDefog(kPort), 1);
    size_t stopsBefore = 0;
    const uint8_t* bufferBefore = nullptr;
    const auto played = Play([&](size_t i) {
        if (i == 4) {
            stopsBefore = CountedEnhance::Count(Lib::Defog, Op::Stop);
            bufferBefore = decoder().m_pEnhanceBuf.get(); // the play thread's own field
            Tavlo_MP4Play_StoptDefog(kPort);
        }
        if (i == 5) {
            // The picture after the switch: the engine stopped, the buffer gone.
            EXPECT_EQ(CountedEnhance::Count(Lib::Defog, Op::Stop), 1u);
            EXPECT_EQ(decoder().m_nDefogHandle, -1);
            EXPECT_EQ(decoder().m_pEnhanceBuf, nullptr);
            EXPECT_EQ(decoder().m_nEnhanceBufSize, 0);
        }
    });
    ASSERT_EQ(played.size(), kFrames);
    EXPECT_EQ(stopsBefore, 0u);
    EXPECT_EQ(played[4].y, bufferBefore);
    EXPECT_NE(played[5].y, bufferBefore);
    const std::vector<EnhanceCall> calls = CountedEnhance::Noted();
    ASSERT_EQ(calls.size(), 8u); // start, level, five pictures, stop
    EXPECT_EQ(calls[0].op, Op::Start);
    EXPECT_EQ(calls[1].op, Op::Level);
    for (size_t i = 2; i < 7; ++i)
        EXPECT_EQ(calls[i].op, Op::Picture) << i;
    EXPECT_EQ(calls[7].op, Op::Stop);
    EXPECT_EQ(calls[7].handle, calls[0].handle);
}

TEST_F(EnhancePlayCount, ALevelSetBeforeTheStartIsGivenToTheEngineWhenItStarts)
{
    ASSERT_EQ(Tavlo_MP4Play_SetDefogLevel(kPort, 2), 1);
    ASSERT_EQ(Tavlo_MP4Play_SetHDReadyLevel(kPort, 3), 1);
    EXPECT_TRUE(CountedEnhance::Noted().empty());
    ASSERT_EQ(Tavlo_MP4Play_StartDefog(kPort), 1);
    Play([](size_t i) {
        // HD enhancement beside defog does not run without stabilization.
        if (i == 0)
            Tavlo_MP4Play_StartHDReady(kPort);
    });
    const std::vector<EnhanceCall> calls = CountedEnhance::Noted();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].lib, Lib::Defog);
    EXPECT_EQ(calls[0].op, Op::Start);
    EXPECT_EQ(calls[1].op, Op::Level);
    EXPECT_EQ(calls[1].handle, calls[0].handle);
    EXPECT_EQ(calls[1].level, 2);
    EXPECT_EQ(CountedEnhance::Count(Lib::HD, Op::Start), 0u);
    EXPECT_EQ(CountedEnhance::Count(Lib::Defog, Op::Picture), kFrames);
}

} // namespace
} // namespace tavlo
