// What the decoder library learns from parameter sets beyond their check: which
// set a unit is (kind and id), whether an H.264 stream states that it never
// reorders, and the last set of every id a stream carried.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "CodecTestSupport.h"
#include "codecs/video/ParameterSetStore.h"
#include "codecs/video/ParameterSets.h"
#include "VideoEncoder.h"

namespace tavlo::codec {
namespace {

using namespace test;
using videoenc::Codec;

// An H.264 sequence parameter set of the main (or baseline) profile, 176 x 144,
// with an optional VUI: an HRD and a bitstream restriction of `reorder`.
Bytes MainSps(uint32_t profile, uint32_t id, bool vui, bool hrd, std::optional<uint32_t> reorder,
              uint32_t pocType = 0, uint32_t constraints = 0)
{
    BitWriter w({0x67});
    w.Bits(profile, 8).Bits(constraints, 8).Bits(30, 8).Ue(id);
    w.Ue(0).Ue(pocType);
    if (pocType == 0)
        w.Ue(0);
    w.Ue(1).Bits(0, 1); // references, no gaps
    w.Ue(10).Ue(8).Bits(1, 1);            // 11 x 9 macroblocks, frames only
    w.Bits(1, 1).Bits(0, 1).Bits(vui ? 1 : 0, 1);
    if (vui) {
        w.Bits(1, 1).Bits(255, 8).Bits(1, 16).Bits(1, 16); // sample aspect ratio
        w.Bits(0, 1).Bits(0, 1).Bits(0, 1);                // overscan, signal, chroma
        w.Bits(1, 1).Bits(1, 32).Bits(50, 32).Bits(1, 1);  // timing
        for (int i = 0; i < 2; ++i) {                      // NAL, then VCL HRD
            w.Bits(hrd ? 1 : 0, 1);
            if (hrd)
                w.Ue(1).Bits(0, 8).Ue(100).Ue(200).Bits(0, 1).Ue(50).Ue(60).Bits(1, 1).Bits(0, 20);
        }
        if (hrd)
            w.Bits(0, 1);
        w.Bits(0, 1).Bits(reorder ? 1 : 0, 1);
        if (reorder)
            w.Bits(1, 1).Ue(2).Ue(1).Ue(16).Ue(16).Ue(*reorder).Ue(2);
    }
    return w.Done();
}

const H264SpsFacts* FactsOf(ParameterSetCheck& check, Bytes payload)
{
    check.LeaveOutUnreadable(StreamCodec::H264, payload.data(), payload.size());
    return check.LastH264Sps();
}

TEST(ParameterSetFacts, H264StatementThatNothingIsReordered)
{
    struct Case {
        const char* name;
        Bytes sps;
        bool noReorder;
    };
    const Case cases[] = {
        {"baseline without VUI", MainSps(66, 0, false, false, std::nullopt), true},
        {"main without VUI", MainSps(77, 0, false, false, std::nullopt), false},
        {"main, order counts of type 2", MainSps(77, 0, false, false, std::nullopt, 2), true},
        {"main, baseline constraints", MainSps(77, 0, false, false, std::nullopt, 0, 0xC0), true},
        {"main, main constraints only", MainSps(77, 0, false, false, std::nullopt, 0, 0x40), false},
        {"main, VUI without restriction", MainSps(77, 0, true, false, std::nullopt), false},
        {"main, restriction of 0", MainSps(77, 0, true, false, 0u), true},
        {"main, restriction of 0 after HRDs", MainSps(77, 0, true, true, 0u), true},
        {"main, restriction of 2", MainSps(77, 0, true, true, 2u), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterSetCheck check;
        const H264SpsFacts* facts = FactsOf(check, c.sps);
        ASSERT_NE(facts, nullptr);
        EXPECT_EQ(facts->noReorder, c.noReorder);
    }
    // The encoder's streams: without B-frames it states none; with them, not.
    for (const int bframes : {0, 2}) {
        SCOPED_TRACE(bframes);
        const auto frames = videoenc::EncodeSynthetic(Codec::H264, 96, 64, 1, 10, 25, 1,
                                                      videoenc::Chroma::k420, bframes);
        ASSERT_EQ(frames.size(), 1u);
        ParameterSetCheck check;
        const H264SpsFacts* facts = FactsOf(check, frames[0].data);
        ASSERT_NE(facts, nullptr);
        EXPECT_EQ(facts->noReorder, bframes == 0);
    }
    ParameterSetCheck none;
    EXPECT_EQ(none.LastH264Sps(), nullptr);
}

TEST(ParameterSetFacts, KindAndIdOfEachSet)
{
    uint32_t key = 0;
    const Bytes sps5 = MainSps(77, 5, false, false, std::nullopt);
    ASSERT_TRUE(ParameterSetKey(StreamCodec::H264, sps5.data() + 4, sps5.size() - 4, key));
    EXPECT_EQ(key, 7u << 8 | 5);
    const Bytes pps = BitWriter({0x68}).Ue(3).Ue(5).Bits(0, 8).Done();
    ASSERT_TRUE(ParameterSetKey(StreamCodec::H264, pps.data() + 4, pps.size() - 4, key));
    EXPECT_EQ(key, 8u << 8 | 3);
    const uint8_t slice[] = {0x65, 0x88, 0x80};
    EXPECT_FALSE(ParameterSetKey(StreamCodec::H264, slice, sizeof slice, key));

    // The encoder's H.265 key frame: VPS, SPS and PPS 0, then no more sets.
    const auto frames = videoenc::EncodeSynthetic(Codec::H265, 96, 64, 1, 10, 25);
    ASSERT_EQ(frames.size(), 1u);
    std::vector<uint32_t> keys;
    for (const Bytes& nal : NalUnits(frames[0].data))
        if (ParameterSetKey(StreamCodec::H265, nal.data(), nal.size(), key))
            keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<uint32_t>{32u << 8, 33u << 8, 34u << 8}));
}

TEST(ParameterSetStoreTest, TheLastSetOfEachIdInOrder)
{
    ParameterSetStore store;
    EXPECT_TRUE(store.Empty());
    EXPECT_TRUE(store.Payload().empty());
    const Bytes spsA = MainSps(77, 0, false, false, std::nullopt);
    const Bytes spsB = MainSps(77, 0, true, false, 0u); // same id, replaces A
    const Bytes sps1 = MainSps(66, 1, false, false, std::nullopt);
    const Bytes pps = BitWriter({0x68}).Ue(0).Ue(0).Bits(0, 8).Done();
    const Bytes slice = {0, 0, 0, 1, 0x65, 0x88, 0x80, 0x40};
    // Picture set first, slices and the rest ignored.
    const Bytes first = WithStartCodes({Bytes(pps.begin() + 4, pps.end()),
                                        Bytes(spsA.begin() + 4, spsA.end()),
                                        Bytes(slice.begin() + 4, slice.end())});
    store.Keep(StreamCodec::H264, first.data(), first.size());
    Bytes second = sps1;
    second.insert(second.end(), spsB.begin(), spsB.end());
    store.Keep(StreamCodec::H264, second.data(), second.size());
    EXPECT_FALSE(store.Empty());
    Bytes expected = spsB;
    expected.insert(expected.end(), sps1.begin(), sps1.end());
    expected.insert(expected.end(), pps.begin(), pps.end());
    EXPECT_EQ(store.Payload(), expected);
}

} // namespace
} // namespace tavlo::codec
