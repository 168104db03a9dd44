// The frames whose pictures the decoder holds: which frame a picture that comes out
// belongs to, which frames are given up, and what stays held, for the decoder's count
// of what it holds after each answer, and where an open group's key picture goes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ports/play/HeldFrames.h"

using namespace tavlo;

namespace {

HeldFrame Frame(uint32_t number)
{
    HeldFrame f;
    f.header.frameNum = number;
    f.iv = 40 + number;
    return f;
}

std::vector<uint32_t> Numbers(HeldFrames held)
{
    std::vector<uint32_t> numbers;
    while (std::optional<HeldFrame> f = held.DropNewest())
        numbers.insert(numbers.begin(), f->header.frameNum);
    return numbers;
}

constexpr int kNone = -1;

struct SettleCase {
    const char* name;
    uint32_t frames; // frames 0 .. frames - 1 given, oldest first
    bool picture;
    int32_t held;
    int pictureOf;   // the frame of the picture, or kNone
    int lost;        // the newest frame given up, or kNone
    std::vector<uint32_t> left;
};

class Settle : public ::testing::TestWithParam<SettleCase> {};

TEST_P(Settle, GivesThePictureItsFrameAndKeepsWhatIsStillHeld)
{
    const SettleCase& c = GetParam();
    HeldFrames held;
    for (uint32_t i = 0; i < c.frames; ++i)
        held.Push(Frame(i));
    const HeldFrames::Settled settled = held.Settle(c.picture, c.held);
    ASSERT_EQ(settled.picture.has_value(), c.pictureOf != kNone);
    if (settled.picture) {
        EXPECT_EQ(settled.picture->header.frameNum, uint32_t(c.pictureOf));
        EXPECT_EQ(settled.picture->iv, 40 + c.pictureOf);
    }
    ASSERT_EQ(settled.lost.has_value(), c.lost != kNone);
    if (settled.lost) {
        EXPECT_EQ(settled.lost->header.frameNum, uint32_t(c.lost));
    }
    EXPECT_EQ(Numbers(held), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Settle,
    ::testing::Values(
        // Without reordering each frame's picture is its own.
        SettleCase{"picture_of_the_frame_just_given", 1, true, 0, 0, kNone, {}},
        SettleCase{"no_picture_and_nothing_held", 1, false, 0, kNone, 0, {}},
        // Reordering: the oldest frame's picture while the newest two wait.
        SettleCase{"picture_of_the_oldest_two_waiting", 3, true, 2, 0, kNone, {1, 2}},
        SettleCase{"within_the_delay", 3, false, 3, kNone, kNone, {0, 1, 2}},
        // The decoder lost frame 0's picture: frame 1's comes out.
        SettleCase{"older_frames_gave_none", 4, true, 2, 1, 0, {2, 3}},
        // A failure that made a fresh decoder: nothing is held any more.
        SettleCase{"all_given_up", 4, false, 0, kNone, 3, {}},
        // A count above what is noted keeps every frame.
        SettleCase{"held_above_the_frames_noted", 2, false, 5, kNone, kNone, {0, 1}},
        SettleCase{"picture_of_a_frame_not_noted", 2, true, 2, kNone, kNone, {0, 1}},
        // The last pictures drained one by one.
        SettleCase{"drained_one_of_two", 2, true, 1, 0, kNone, {1}},
        SettleCase{"drained_the_last", 1, true, 0, 0, kNone, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeldFrames, TheNewestCanBeTakenBackAndAFullListForgetsItsOldest)
{
    HeldFrames held;
    EXPECT_FALSE(held.DropNewest().has_value());
    for (uint32_t i = 0; i < HeldFrames::kCapacity + 3; ++i)
        held.Push(Frame(i));
    EXPECT_EQ(held.Size(), HeldFrames::kCapacity);
    EXPECT_EQ(held.Newest().header.frameNum, HeldFrames::kCapacity + 2);
    const std::optional<HeldFrame> newest = held.DropNewest();
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->header.frameNum, HeldFrames::kCapacity + 2);
    // The oldest left is frame 3: 0, 1 and 2 were forgotten.
    const HeldFrames::Settled settled = held.Settle(true, int32_t(held.Size()) - 1);
    ASSERT_TRUE(settled.picture.has_value());
    EXPECT_EQ(settled.picture->header.frameNum, 3u);
    held.Clear();
    EXPECT_TRUE(held.Empty());
}

// After a seek to an open group's key frame the decoder passes over the leading
// pictures behind it: the key picture moves into their place, one frame a picture passed
// over, so that the next picture (the first behind the key frame) keeps its own frame.
TEST(HeldFrames, LeadingPicturesPassedOverMoveTheKeyPictureBehindThem)
{
    HeldFrames held;
    HeldFrame key = Frame(49);
    key.keyPicture = true;
    held.Push(key);
    held.Push(Frame(50)); // a leading picture, passed over
    std::optional<HeldFrame> given = held.GiveUpLeading();
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->header.frameNum, 49u);
    held.Push(Frame(51)); // a second one
    given = held.GiveUpLeading();
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->header.frameNum, 50u);
    held.Push(Frame(52));
    const HeldFrames::Settled settled = held.Settle(true, 1);
    ASSERT_TRUE(settled.picture.has_value());
    EXPECT_EQ(settled.picture->header.frameNum, 51u); // the key picture
    EXPECT_EQ(Numbers(held), std::vector<uint32_t>{52});
    // Behind a frame that is no key picture nothing moves.
    held.Push(Frame(53));
    EXPECT_FALSE(held.GiveUpLeading().has_value());
    EXPECT_EQ(Numbers(held), (std::vector<uint32_t>{52, 53}));
}

} // namespace
