// The pacing rules of normal play as tables: the interval from two headers, the speed
// scaling, frame dropping, the real-time rule, synchronisation, the measured time of a
// turn and the rest that is slept.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ports/FrameClock.h"
#include "ports/play/Pacing.h"
#include "RecWriter.h"

using namespace tavlo;

namespace {

// Works for each case struct below because they share a member called name. GoogleTest accepts
// only letters, digits and underscores there, and the names within one suite must differ.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// With the default stamp type 8 the interval comes from pts in 90 kHz ticks; the cases that pass 0
// take it from sec and usec instead. Width and height matter only to the cases where the picture
// size changes.
FrameHeader Header(uint32_t type, uint32_t num, uint32_t sec, uint32_t usec, uint32_t pts,
                   uint8_t stampType = 8, uint16_t width = 352, uint16_t height = 288)
{
    return rec::MakeVideoHeader(type, num, sec, usec, 0, width, height, stampType, pts);
}

// ---- The interval rule ------------------------------------------------------------

struct IntervalCase {
    const char* name;
    // The frame before; a default FrameHeader{} stands for a run that has just started and has
    // none.
    FrameHeader last;
    FrameHeader h;
    int32_t mode;
    std::optional<int64_t> iv; // nothing: skipped
};

class Interval : public ::testing::TestWithParam<IntervalCase> {};

// The rule takes the new header first and the previous one second, the reverse of their order in
// the table. Swapping them would turn each forward step into a backward one.
TEST_P(Interval, FromTheStampsOfTwoFrames)
{
    const IntervalCase& c = GetParam();
    EXPECT_EQ(IntervalRule(c.h, c.last, OpenMode(c.mode)), c.iv);
}

// 90 ticks make one millisecond, so a step of 3600 ticks is 40 ms.
constexpr uint32_t kP = 90000u; // one second of 90 kHz ticks

// The stamp difference counts when it lies above 0 and up to 20000 ms; otherwise the interval is
// 40. Thus 90 x 20000 ticks is kept and 90 x 20001 is not. Tick differences are unsigned:
// 0xFFFFFF00 + 4500 wraps to 4244, yet the step is still 4500 ticks, or 50 ms. Frame numbers wrap
// likewise, so 0 follows 0xFFFFFFFF. A frame that is no key frame is skipped after a gap or a
// change of size, while a key frame is always given an interval: behind a gap 9000 ticks give 100
// in mode 0, but 40 in mode 2.
INSTANTIATE_TEST_SUITE_P(
    Rule, Interval,
    ::testing::Values(
        IntervalCase{"pts_3600_ticks_is_40", Header(1, 5, 0, 0, kP), Header(2, 6, 0, 0, kP + 3600),
                     0, 40},
        IntervalCase{"pts_backwards_is_40", Header(1, 5, 0, 0, kP), Header(2, 6, 0, 0, kP - 3600),
                     0, 40},
        IntervalCase{"pts_20000_ms_kept", Header(1, 5, 0, 0, 0), Header(2, 6, 0, 0, 90 * 20000), 0,
                     20000},
        IntervalCase{"pts_above_20000_ms_is_40", Header(1, 5, 0, 0, 0),
                     Header(2, 6, 0, 0, 90 * 20001), 0, 40},
        IntervalCase{"pts_equal_is_40", Header(1, 5, 0, 0, kP), Header(2, 6, 0, 0, kP), 0, 40},
        IntervalCase{"pts_wrapping_counts_forward", Header(1, 5, 0, 0, 0xFFFFFF00u),
                     Header(2, 6, 0, 0, 0xFFFFFF00u + 4500u), 0, 50},
        IntervalCase{"ms_stamps_100", Header(1, 5, 7, 900000, 0, 0), Header(2, 6, 8, 0, 0, 0), 0,
                     100},
        IntervalCase{"ms_stamps_truncate_microseconds", Header(1, 5, 7, 999999, 0, 0),
                     Header(2, 6, 8, 39999, 0, 0), 0, 40},
        IntervalCase{"ms_stamps_backwards_is_40", Header(1, 5, 8, 0, 0, 0),
                     Header(2, 6, 7, 0, 0, 0), 0, 40},
        IntervalCase{"ms_stamps_above_20000_is_40", Header(1, 5, 0, 0, 0, 0),
                     Header(2, 6, 21, 0, 0, 0), 0, 40},
        IntervalCase{"stamp_type_of_the_new_frame_decides", Header(1, 5, 1, 0, 0, 0),
                     Header(2, 6, 9, 0, 1800, 8), 0, 20},
        IntervalCase{"frame_number_wraps", Header(1, 0xFFFFFFFFu, 0, 0, 0), Header(2, 0, 0, 0, 4500),
                     0, 50},
        IntervalCase{"key_frame_after_a_gap_from_the_stamps", Header(2, 5, 0, 0, 0),
                     Header(1, 9, 0, 0, 9000), 0, 100},
        IntervalCase{"key_frame_after_a_gap_real_time_is_40", Header(2, 5, 0, 0, 0),
                     Header(1, 9, 0, 0, 9000), 2, 40},
        IntervalCase{"following_key_frame_real_time_from_the_stamps", Header(2, 5, 0, 0, 0),
                     Header(1, 6, 0, 0, 9000), 2, 100},
        IntervalCase{"first_key_frame_after_play", FrameHeader{}, Header(1, 0, 1000, 0, 0), 0,
                     40},
        IntervalCase{"non_key_frame_after_a_gap_skipped", Header(1, 5, 0, 0, 0),
                     Header(2, 7, 0, 0, 3600), 0, std::nullopt},
        IntervalCase{"non_key_frame_of_another_width_skipped", Header(1, 5, 0, 0, 0),
                     Header(2, 6, 0, 0, 3600, 8, 704, 288), 0, std::nullopt},
        IntervalCase{"non_key_frame_of_another_height_skipped", Header(1, 5, 0, 0, 0),
                     Header(2, 6, 0, 0, 3600, 8, 352, 576), 1, std::nullopt},
        IntervalCase{"non_key_frame_first_after_play_skipped", FrameHeader{},
                     Header(2, 3, 0, 0, 3600), 2, std::nullopt}),
    CaseName<IntervalCase>);

// ---- The speed rule ----------------------------------------------------------------

struct SpeedCase {
    const char* name;
    int64_t iv;
    int32_t mode;
    // Above 0 is faster, below 0 slower, and 0 leaves the interval alone.
    int32_t speed;
    // Decides the fast factors in modes 0 and 2, where kinds 0 and 2 stay unscaled. Mode 1 scales
    // whatever the kind.
    uint32_t kind;
    int64_t expected;
};

class Speed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(Speed, ScalesTheInterval)
{
    const SpeedCase& c = GetParam();
    EXPECT_EQ(SpeedRule(c.iv, OpenMode(c.mode), c.speed, c.kind), c.expected);
}

// Slow speeds double the interval per step: 40 becomes 80, 160, 320 and 640. In mode 1 the fast
// ones halve it per step: 20, 10 and 5. The results of kind 3 at speed 3 fit iv / 27 rounded up,
// so 40 / 27 = 1.48 gives 2; speed 2 fits the same plus 3, so 20000 / 27 = 740.7 gives 741 + 3 =
// 744. Because of the rounding up, the tiny excess of the float factor shows: 27 gives 2, where an
// exact factor would give 1. Nothing is capped here: 20000 at speed -4 is 320000.
INSTANTIATE_TEST_SUITE_P(
    Table, Speed,
    ::testing::Values(
        SpeedCase{"file_kind3_speed1", 40, 0, 1, 3, 20}, SpeedCase{"file_kind3_speed2", 40, 0, 2, 3, 5},
        SpeedCase{"file_kind3_speed3", 40, 0, 3, 3, 2}, SpeedCase{"file_kind3_speed4", 40, 0, 4, 3, 0},
        SpeedCase{"file_kind1_speed1", 40, 0, 1, 1, 20}, SpeedCase{"file_kind1_speed2", 40, 0, 2, 1, 4},
        SpeedCase{"file_kind1_speed3", 40, 0, 3, 1, 2}, SpeedCase{"file_kind1_speed4", 40, 0, 4, 1, 0},
        SpeedCase{"file_kind3_slow1", 40, 0, -1, 3, 80},
        SpeedCase{"file_kind3_slow2", 40, 0, -2, 3, 160},
        SpeedCase{"file_kind1_slow3", 40, 0, -3, 1, 320},
        SpeedCase{"file_kind1_slow4", 40, 0, -4, 1, 640},
        SpeedCase{"file_speed0_unscaled", 40, 0, 0, 3, 40},
        SpeedCase{"file_kind2_unscaled", 40, 0, 2, 2, 40},
        SpeedCase{"file_kind0_slow_unscaled", 40, 0, -2, 0, 40},
        // 27 x float(1/27) lies just above 1, as the single-precision factor has it.
        SpeedCase{"single_precision_factor_kind3_speed3", 27, 0, 3, 3, 2},
        SpeedCase{"single_precision_factor_kind3_speed2", 27, 0, 2, 3, 5},
        SpeedCase{"large_interval_kind3_speed2", 20000, 0, 2, 3, 744},
        SpeedCase{"slow4_of_20000_beyond_the_cap", 20000, 0, -4, 3, 320000},
        SpeedCase{"real_time_speed0_unscaled", 40, 2, 0, 3, 40},
        SpeedCase{"real_time_kind3_speed2", 40, 2, 2, 3, 5},
        SpeedCase{"real_time_kind1_speed3", 40, 2, 3, 1, 2},
        SpeedCase{"real_time_kind2_speed1_unscaled", 40, 2, 1, 2, 40},
        SpeedCase{"stamped_stream_speed2_quarter", 40, 1, 2, 3, 10},
        SpeedCase{"stamped_stream_speed3_eighth", 40, 1, 3, 1, 5},
        SpeedCase{"stamped_stream_any_kind", 40, 1, 1, 2, 20},
        SpeedCase{"stamped_stream_slow2", 40, 1, -2, 3, 160},
        SpeedCase{"stamped_stream_speed0", 40, 1, 0, 3, 40},
        SpeedCase{"no_mode_unscaled", 40, -1, 2, 3, 40},
        SpeedCase{"other_mode_unscaled", 40, 7, -3, 1, 40}),
    CaseName<SpeedCase>);

// ---- Frame dropping ----------------------------------------------------------------

struct DropCase {
    const char* name;
    int32_t rule;
    // Six frames cover the period of three twice, so a rule that went by anything but the
    // remainder would show up in the second half.
    const char* shown; // frames 0 to 5: 's' shown, '-' decoded only
};

class Drop : public ::testing::TestWithParam<DropCase> {};

// The answer depends on the rule and the frame number alone; no count of earlier frames is kept,
// so the frames can be asked for one by one.
TEST_P(Drop, ShowsByFrameNumber)
{
    const DropCase& c = GetParam();
    std::string got;
    for (uint32_t n = 0; n < 6; ++n)
        got += ShownByDropRule(c.rule, n) ? 's' : '-';
    EXPECT_EQ(got, c.shown);
}

// Rules 1 and 2 complement each other: the frames one shows are those the other only decodes. A
// rule number outside 0 to 2, such as 7 or -1, shows nothing rather than everything.
INSTANTIATE_TEST_SUITE_P(Rules, Drop,
                         ::testing::Values(DropCase{"rule0_every_frame", 0, "ssssss"},
                                           DropCase{"rule1_not_divisible_by_3", 1, "-ss-ss"},
                                           DropCase{"rule2_divisible_by_3", 2, "s--s--"},
                                           DropCase{"rule7_none", 7, "------"},
                                           DropCase{"rule_negative_none", -1, "------"}),
                         CaseName<DropCase>);

TEST(DropRule, LargeFrameNumbersAreTakenUnsigned)
{
    // Read as a signed number this would be -1, whose remainder by 3 is -1 and not 0, and both
    // expectations would turn round.
    EXPECT_TRUE(ShownByDropRule(2, 0xFFFFFFFFu)); // 4,294,967,295 = 3 x 1,431,655,765
    EXPECT_FALSE(ShownByDropRule(1, 0xFFFFFFFFu));
}

// ---- The real-time rule -------------------------------------------------------------

struct RealTimeCase {
    const char* name;
    int64_t iv;
    uint32_t queued;
    // Queue depths that part the bands; a depth equal to a threshold still belongs to the band
    // below it.
    uint32_t low, middle, high;
    int64_t expected;
};

class RealTime : public ::testing::TestWithParam<RealTimeCase> {};

TEST_P(RealTime, FollowsTheQueueDepth)
{
    const RealTimeCase& c = GetParam();
    EXPECT_EQ(RealTimeRule(c.iv, c.queued, c.low, c.middle, c.high), c.expected);
}

// The interval is first held to at most 40: 200 becomes 40, then 45 at an empty queue. Up to low 5
// ms are added, up to middle nothing changes, up to high 5 ms are taken off, and beyond high the
// result is 10. The 5 ms come off only above 10, so 11 gives 6 while 10 stays 10. With all three
// thresholds 0 the result is 0 at any depth tested, even the empty queue that would otherwise
// count as low. With equal thresholds the low band wins: 3 queued of 3 gives 45.
INSTANTIATE_TEST_SUITE_P(
    Defaults, RealTime,
    ::testing::Values(RealTimeCase{"empty_queue_slower", 40, 0, 5, 10, 25, 45},
                      RealTimeCase{"at_low_slower", 40, 5, 5, 10, 25, 45},
                      RealTimeCase{"above_low_unchanged", 40, 6, 5, 10, 25, 40},
                      RealTimeCase{"at_middle_unchanged", 40, 10, 5, 10, 25, 40},
                      RealTimeCase{"above_middle_faster", 40, 11, 5, 10, 25, 35},
                      RealTimeCase{"at_high_faster", 40, 25, 5, 10, 25, 35},
                      RealTimeCase{"above_high_10", 40, 26, 5, 10, 25, 10},
                      RealTimeCase{"long_interval_capped_at_40", 200, 0, 5, 10, 25, 45},
                      RealTimeCase{"interval_10_not_lowered", 10, 20, 5, 10, 25, 10},
                      RealTimeCase{"interval_11_lowered", 11, 20, 5, 10, 25, 6},
                      RealTimeCase{"short_interval_raised_to_10_beyond_high", 4, 30, 5, 10, 25, 10},
                      RealTimeCase{"all_zero_no_pacing", 40, 0, 0, 0, 0, 0},
                      RealTimeCase{"all_zero_deep_queue_no_pacing", 40, 50, 0, 0, 0, 0},
                      RealTimeCase{"equal_thresholds", 40, 3, 3, 3, 3, 45}),
    CaseName<RealTimeCase>);

// ---- Synchronisation ----------------------------------------------------------------

SyncClocks AudioClocks(uint64_t video, uint64_t audio)
{
    // Clocks for following the sound: the picture's stamp is compared with the audio stamp of the
    // sound port. The fields not set here keep their defaults, and a case changes them through
    // With.
    SyncClocks c;
    c.autoSync = true;
    c.soundPortHasAudio = true;
    c.soundPortPlays = true;
    c.video = video;
    c.soundPortAudio = audio;
    return c;
}

// Clocks for following another port's picture: soundPortHasAudio is left alone, so the comparison
// falls to soundPortVideo. The last argument makes this port the sound port itself.
SyncClocks VideoClocks(uint64_t video, uint64_t other, bool same = false)
{
    SyncClocks c;
    c.autoSync = true;
    c.soundPortPlays = true;
    c.soundPortIsThis = same;
    c.video = video;
    c.soundPortVideo = other;
    return c;
}

// Takes the clocks by value and returns the changed copy, so a table row can state the one field
// in which it differs from AudioClocks or VideoClocks.
template <typename Change>
SyncClocks With(SyncClocks c, Change change)
{
    change(c);
    return c;
}

struct SyncCase {
    const char* name;
    int64_t iv;
    SyncClocks clocks;
    int64_t expected;
    // Whether the audio reader is to be moved as well, besides the change of the interval.
    bool resync;
};

class Sync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(Sync, AdjustsToTheSoundPortsClock)
{
    const SyncCase& c = GetParam();
    const SyncResult r = SyncRule(c.iv, c.clocks);
    EXPECT_EQ(r.iv, c.expected);
    EXPECT_EQ(r.syncAudioReader, c.resync);
}

// PackClock takes seconds and microseconds; most rows set one clock to this stamp and move the
// other around it.
const uint64_t k10s = PackClock(10, 0);

// Against audio, the results fit video - audio + 650 ms: equal stamps give +650, 9.4 s against 10
// s gives +50, and 9.1 s gives -250. Beyond 200 ms either way the interval changes by 10, never
// below 0, so 8 becomes 0. A resync needs more than 1000 ms: 10.35 s gives exactly 1000 and none,
// 12 s gives 2650 and one. Against another port's video no 650 is added: 201 ms behind gives 30,
// 200 ms leaves 40.
INSTANTIATE_TEST_SUITE_P(
    Rule, Sync,
    ::testing::Values(
        // Picture and sound at the same stamp: the sound is heard 650 ms later, so the
        // picture waits.
        SyncCase{"audio_same_stamp_slower", 40, AudioClocks(k10s, k10s), 50, false},
        SyncCase{"audio_within_tolerance", 40, AudioClocks(PackClock(9, 400000), k10s), 40, false},
        SyncCase{"audio_behind_faster", 40, AudioClocks(PackClock(9, 100000), k10s), 30, false},
        SyncCase{"audio_behind_short_interval_to_0", 8, AudioClocks(PackClock(9, 100000), k10s),
                 0, false},
        SyncCase{"audio_far_ahead_resyncs", 40, AudioClocks(PackClock(12, 0), k10s), 50, true},
        SyncCase{"audio_far_behind_resyncs", 40, AudioClocks(PackClock(8, 0), k10s), 30, true},
        SyncCase{"audio_just_within_a_second", 40, AudioClocks(PackClock(10, 350000), k10s), 50,
                 false},
        SyncCase{"other_port_video_ahead", 40, VideoClocks(PackClock(10, 300000), k10s), 50,
                 false},
        SyncCase{"other_port_video_behind", 40, VideoClocks(k10s, PackClock(10, 201000)), 30,
                 false},
        SyncCase{"other_port_video_close", 40, VideoClocks(k10s, PackClock(10, 200000)), 40, false},
        SyncCase{"this_port_is_the_sound_port", 40, VideoClocks(k10s, PackClock(20, 0), true), 40,
                 false},
        SyncCase{"sound_port_stopped", 40,
                 With(VideoClocks(k10s, PackClock(20, 0)), [](SyncClocks& c) {
                     // The clocks stand 10 s apart, so following them would give 30; the unchanged
                     // 40 shows that a stopped port's clock is not followed. The rows below use
                     // clocks far apart for the same reason.
                     c.soundPortPlays = false;
                 }),
                 40, false},
        SyncCase{"synchronisation_off", 40,
                 With(AudioClocks(PackClock(12, 0), k10s), [](SyncClocks& c) { c.autoSync = false; }),
                 40, false},
        SyncCase{"sound_suspended", 40,
                 With(AudioClocks(PackClock(12, 0), k10s),
                      [](SyncClocks& c) { c.soundSuspended = true; }),
                 40, false},
        // The sound holds at other speeds and its clock stands still: following it would
        // undo the speed.
        SyncCase{"fast_speed_skipped", 20,
                 With(AudioClocks(PackClock(12, 0), k10s), [](SyncClocks& c) { c.speed = 1; }), 20,
                 false},
        SyncCase{"slow_speed_skipped", 80,
                 With(VideoClocks(k10s, PackClock(20, 0)), [](SyncClocks& c) { c.speed = -1; }),
                 80, false}),
    CaseName<SyncCase>);

// Each clock is cut to whole milliseconds before the subtraction: 11100 - 10900 = 200, although
// the stamps are only 199.001 ms apart. Subtracting first and cutting afterwards would give 199.
TEST(SyncClock, DifferenceTruncatesMicrosecondsSeparately)
{
    EXPECT_EQ(ClockDifferenceMs(PackClock(11, 100000), PackClock(10, 900999)), 200);
    EXPECT_EQ(ClockDifferenceMs(PackClock(10, 900999), PackClock(11, 100000)), -200);
    // The seconds use the full unsigned 32 bits, so the difference, about -4.3 x 10^12 ms, needs a
    // signed 64-bit result.
    EXPECT_EQ(ClockDifferenceMs(PackClock(0, 0), PackClock(0xFFFFFFFFu, 0)),
              -int64_t(0xFFFFFFFFu) * 1000);
}

// ---- Measured time and the rest of the interval -------------------------------------

struct RestCase {
    const char* name;
    int64_t iv;
    // Milliseconds the turn has already used; they are taken off the interval.
    int64_t elapsed;
    int64_t sleep;
};

class Rest : public ::testing::TestWithParam<RestCase> {};

TEST_P(Rest, IsWhatTheTurnLeft)
{
    const RestCase& c = GetParam();
    EXPECT_EQ(RestMs(c.iv, c.elapsed), c.sleep);
}

// A turn that ran over leaves nothing, not a negative sleep: 40 - 55 gives 0. 20000 ms is still
// slept whole, but 20005 - 4 = 20001 is above the limit and becomes 30. This is where a large
// interval from slow play, left uncapped by the speed rule, is cut down.
INSTANTIATE_TEST_SUITE_P(Rule, Rest,
                         ::testing::Values(RestCase{"rest_of_40", 40, 12, 28},
                                           RestCase{"nothing_left", 40, 40, 0},
                                           RestCase{"late", 40, 55, 0},
                                           RestCase{"zero_interval", 0, 0, 0},
                                           RestCase{"whole_20000", 20000, 0, 20000},
                                           RestCase{"above_20000_is_30", 20005, 4, 30},
                                           RestCase{"slow_20000_is_30", 40000, 0, 30}),
                         CaseName<RestCase>);

// The arguments are a counter difference and the counter's ticks per second. Part milliseconds are
// dropped: 1999999 ticks at 1000000000 a second are 1.999999 ms and give 1.
TEST(Elapsed, WholeMillisecondsOfTheCounter)
{
    EXPECT_EQ(ElapsedMs(1999999, 1000000000), 1);
    EXPECT_EQ(ElapsedMs(40000000, 1000000000), 40);
    EXPECT_EQ(ElapsedMs(3, 1000), 3);
    // At one tick a second, 3 ticks must give 3000, so the rate cannot first be divided down to
    // ticks per millisecond: 1 / 1000 would be 0.
    EXPECT_EQ(ElapsedMs(3, 1), 3000);
    // A counter that seems to have run backwards counts as no time, so it cannot lengthen the
    // rest.
    EXPECT_EQ(ElapsedMs(-5, 1000), 0);
    // 2^62 ticks times 1000 does not fit in 64 bits; the result stops at 2147483647, the largest
    // signed 32-bit value, instead of wrapping.
    EXPECT_EQ(ElapsedMs(int64_t(1) << 62, 1000), 2147483647);
}

} // namespace
