// The port's sound output on the capture output, its clock moved in lock step with
// the writer threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "CaptureClock.h"
#include "TavloPlatform.h"
#include "sound/Sound.h"

namespace tavlo {
namespace {

using test::CaptureClock;
using test::kBlockFrames;
using Clock = std::chrono::steady_clock;

// Follows blocks of sound from a push into the output's ring, through the writer thread and the
// looping device buffer, to the capture, where they are compared sample by sample. A pushed block
// stays in the ring until the end of a device block, when the writer takes it and puts it behind
// the play cursor, so it is heard 15 blocks later. Free counts limit how far a waiting producer
// can run ahead. Outputs are initialised before the clock watches them, and the tests take the
// ring's lock where they look at flags or samples that the writer shares.
constexpr int64_t kPlayBackBlocks = 15; // a block is played 15 blocks after it is written

class SoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to precede the first Init, since the output cannot change once the device has been
        // made. Later tests choose the same one again, which is accepted.
        ASSERT_EQ(TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_CAPTURE), 1);
    }

    // Deletes an output of Output() and takes it off the clock's watch.
    struct Unwatching {
        CaptureClock* clock;
        void operator()(CSound* sound) const
        {
            // Comes before the delete, so that the clock is not left watching an output that no
            // longer exists.
            clock->Unwatch(*sound);
            delete sound;
        }
    };

    // A fresh output, initialised and watched by the clock while it lives.
    std::unique_ptr<CSound, Unwatching> Output()
    {
        std::unique_ptr<CSound, Unwatching> sound(new CSound, Unwatching{&clock});
        EXPECT_EQ(sound->Init(), 1);
        clock.Watch(*sound);
        return sound;
    }

    // The flags are summed under the ring's lock because the writer and the producers change them;
    // each is 0 or 1, so the sum is the number of blocks waiting.
    static int32_t FullBlocks(CSound& sound)
    {
        std::lock_guard ring(sound.m_RingState.m_csRing);
        int32_t n = 0;
        for (int32_t full : sound.m_RingState.m_bBlockFull)
            n += full;
        return n;
    }

    // A member, so it outlives the outputs held in a test's body, whose deleters point to it.
    CaptureClock clock;
};

TEST_F(SoundOutputTest, ToneComesOutOfTheCaptureSampleForSample)
{
    auto sound = Output();
    ASSERT_EQ(sound->Play(), 1);
    // The 16 banked counts let the producer fill the ring at once. Its other 9 of the 25 blocks
    // must each wait for a count freed by play.
    clock.AdvanceBlocks(16); // silence, banking 16 free counts
    constexpr int32_t kBlocks = 25;
    const auto tone = test::Tone(440.0, kBlocks * kBlockFrames, 12000.0);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int32_t i = 0; i < kBlocks; ++i)
            EXPECT_EQ(test::PushBlockOf(*sound, tone, i, 0), 1) << "block " << i;
        done = true;
    });
    // The producer fills the ring from the banked counts, then takes each count that a
    // block played frees; the clock waits for it, as a sound card would not, so that a
    // slow producer on a loaded machine cannot empty the ring.
    const auto producerCaughtUp = [&] {
        // The deadline turns a stuck producer into a failed check instead of a test that hangs.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!done && test::FreeCounts(*sound) > 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    };
    producerCaughtUp();
    const int64_t start = CaptureClock::Now();
    // The last of the 25 blocks ends at most 16 blocks after the producer's share of the time,
    // that is by block 41. The remaining blocks record the silence behind the tone.
    for (int32_t i = 0; i < kBlocks + 2 * 16; ++i) {
        clock.AdvanceBlocks(1);
        producerCaughtUp();
    }
    producer.join();
    sound->Stop();

    const auto heard = CaptureClock::Read(start, CaptureClock::Now() - start);
    const int64_t onset = test::FirstNonZero(heard);
    ASSERT_GE(onset, 0) << "nothing was heard";
    // Keeps the comparison below from reading past the end of the recording when the tone was cut
    // short.
    ASSERT_LE(onset + int64_t(tone.size()), int64_t(heard.size()));
    for (size_t i = 0; i < tone.size(); ++i)
        ASSERT_EQ(heard[size_t(onset) + i], tone[i]) << "frame " << i;
    EXPECT_NEAR(test::MeasuredFrequency(heard.data() + onset, tone.size()), 440.0, 2.0);
    EXPECT_EQ(test::FirstNonZero(heard, onset + int64_t(tone.size())), -1) << "silence after the tone";
}

TEST_F(SoundOutputTest, BlockPushedIntoAnEmptyRingSoundsSixHundredToSixHundredFortyMsLater)
{
    // frames after the end of a block at which the push comes
    for (int32_t phase : {0, 1, 160, 319}) {
        // A new output for each phase, so that its blocks are counted from its own Play.
        auto sound = Output();
        ASSERT_EQ(sound->Play(), 1);
        clock.AdvanceBlocks(2);
        clock.Advance(phase);
        const int64_t pushed = CaptureClock::Now();
        const auto tone = test::Tone(440.0, kBlockFrames, 8000.0);
        ASSERT_EQ(test::PushBlockOf(*sound, tone, 0, 1), 1);
        clock.AdvanceBlocks(20);
        const auto heard = CaptureClock::Read(pushed, CaptureClock::Now() - pushed);
        const int64_t latency = test::FirstNonZero(heard);
        // Taken at the next block end (0 to 40 ms), then 15 blocks (600 ms) behind the cursor.
        EXPECT_EQ(latency, 16 * kBlockFrames - phase) << "push " << phase << " frames into a block";
        EXPECT_GT(latency * 1000 / TAVLO_SOUND_RATE, 599);
        EXPECT_LE(latency * 1000 / TAVLO_SOUND_RATE, 640);
        sound->Stop();
    }
}

TEST_F(SoundOutputTest, EmptyRingPlaysSilenceAndBanksAtMostSixteenFreeCounts)
{
    auto sound = Output();
    const int64_t start = CaptureClock::Now();
    ASSERT_EQ(sound->Play(), 1);
    // blocks played -> free counts banked
    const std::pair<int32_t, int32_t> steps[] = {{0, 0}, {1, 1}, {5, 5}, {16, 16}, {17, 16}, {30, 16}};
    int32_t played = 0;
    // The steps give totals, so only the difference from the blocks already played is advanced.
    // The 17th block finds 16 counts banked and adds none.
    for (auto [blocks, counts] : steps) {
        clock.AdvanceBlocks(blocks - played);
        played = blocks;
        EXPECT_EQ(test::FreeCounts(*sound), counts) << "after " << blocks << " blocks";
    }
    EXPECT_EQ(sound->m_RingState.m_nLastRead, 0) << "silence does not move the ring on";
    const auto heard = CaptureClock::Read(start, CaptureClock::Now() - start);
    EXPECT_EQ(test::FirstNonZero(heard), -1);
    sound->Stop();
}

TEST_F(SoundOutputTest, PushIntoAFullNextBlockIsDroppedAndReturnsOne)
{
    auto sound = Output();
    std::vector<std::vector<int16_t>> blocks;
    // Each block has its own constant level, from 100 to 1700, so the order of the blocks can be
    // read from the recording and the dropped one, 1700, would stand out.
    for (int i = 0; i < 17; ++i)
        blocks.push_back(std::vector<int16_t>(kBlockFrames, int16_t(100 * (i + 1))));
    // Nothing plays yet, so no block is freed. The first push fills block 1 and the 16th wraps
    // round to block 0, which makes block 1 the next target, still full.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(test::PushBlockOf(*sound, blocks[size_t(i)], 0, 1), 1);
    EXPECT_EQ(FullBlocks(*sound), 16);
    const auto before = Clock::now();
    EXPECT_EQ(test::PushBlockOf(*sound, blocks[16], 0, 1), 1) << "dropped, still 1";
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(400)) << "a push with noWait does not wait";
    EXPECT_EQ(sound->m_RingState.m_nLastWritten, 0) << "the 16th push filled block 0";
    EXPECT_EQ(sound->m_RingState.m_Ring[1][0], 100 & 0xFF) << "block 1 keeps the first push";

    // Played, the ring gives the 16 blocks in order and nothing of the dropped one.
    ASSERT_EQ(sound->Play(), 1);
    const int64_t start = CaptureClock::Now();
    clock.AdvanceBlocks(16 + kPlayBackBlocks + 1);
    const auto heard = CaptureClock::Read(start, CaptureClock::Now() - start);
    const int64_t onset = test::FirstNonZero(heard);
    // The first block is taken at the first block end after Play and heard 15 blocks later. The 16
    // blocks then run to block 32, exactly where the recording ends.
    ASSERT_EQ(onset, 16 * kBlockFrames);
    for (int i = 0; i < 16; ++i)
        for (int f = 0; f < kBlockFrames; ++f)
            ASSERT_EQ(heard[size_t(onset + i * kBlockFrames + f)], blocks[size_t(i)][0]) << "block " << i;
    sound->Stop();
}

TEST_F(SoundOutputTest, WaitingPushWithoutAFreeCountGivesUpAfterHalfASecond)
{
    auto sound = Output();
    const auto block = test::Tone(440.0, kBlockFrames, 1000.0);
    const auto before = Clock::now();
    // Nothing has played, so there are no free counts, and the last argument of 0 lets the push
    // wait for one.
    EXPECT_EQ(test::PushBlockOf(*sound, block, 0, 0), 0);
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(450));
    EXPECT_EQ(FullBlocks(*sound), 0) << "the block is dropped";
    // Stands in for the count that a played block would release.
    sound->m_RingState.m_hFreeSem.Release(1);
    EXPECT_EQ(test::PushBlockOf(*sound, block, 0, 0), 1) << "a free count lets it through";
    EXPECT_EQ(FullBlocks(*sound), 1);
}

TEST_F(SoundOutputTest, ShortPushFillsTheRestOfItsBlockWithSilence)
{
    auto sound = Output();
    const std::vector<int16_t> loud(kBlockFrames, 9000);
    // Every ring block gets a loud level first, so that samples left over from it would show
    // behind the short push.
    for (int i = 0; i < 16; ++i)
        test::PushBlockOf(*sound, loud, 0, 1);
    ASSERT_EQ(sound->Play(), 1);
    clock.AdvanceBlocks(1); // block 1 taken
    const std::vector<int16_t> quiet(kBlockFrames / 2, 500);
    // 320 bytes are 160 samples, half a block. The ring was last written at block 0, so this push
    // goes to block 1, which the writer has just taken.
    ASSERT_EQ(sound->PushBlock(reinterpret_cast<const uint8_t*>(quiet.data()), 320, 1), 1);
    std::lock_guard ring(sound->m_RingState.m_csRing);
    const int16_t* block = reinterpret_cast<const int16_t*>(sound->m_RingState.m_Ring[1].data());
    EXPECT_EQ(block[0], 500);
    EXPECT_EQ(block[159], 500);
    for (int f = 160; f < kBlockFrames; ++f)
        ASSERT_EQ(block[f], 0) << f;
}

TEST_F(SoundOutputTest, StopWithFiveBlocksWaitingThenPlayGivesFiveBlocksOfSilenceFirst)
{
    auto sound = Output();
    ASSERT_EQ(sound->Play(), 1);
    clock.AdvanceBlocks(1);
    const auto lost = test::Tone(300.0, 5 * kBlockFrames, 9000.0);
    // These blocks are still in the ring when Stop comes. Stop overwrites their samples with
    // silence but leaves them marked as full, so the writer will still take them one by one.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(test::PushBlockOf(*sound, lost, i, 1), 1);
    sound->Stop();
    EXPECT_EQ(FullBlocks(*sound), 5);
    const auto kept = test::Tone(700.0, 3 * kBlockFrames, 9000.0);
    // Queued behind the 5 silenced blocks, so they can only be heard once those have been played.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(test::PushBlockOf(*sound, kept, i, 1), 1);
    const int64_t played = CaptureClock::Now();
    ASSERT_EQ(sound->Play(), 1);
    clock.AdvanceBlocks(5 + 3 + kPlayBackBlocks + 2);
    const auto heard = CaptureClock::Read(played, CaptureClock::Now() - played);
    // The first block end after the play takes the first of the 5 silenced blocks.
    const int64_t onset = test::FirstNonZero(heard);
    // One block until the first block end, 5 silenced blocks and 15 blocks behind the cursor make
    // 21 blocks, or 6720 frames.
    EXPECT_EQ(onset, (5 + 1 + kPlayBackBlocks) * kBlockFrames);
    ASSERT_GE(onset, 0);
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(heard[size_t(onset) + i], kept[i]) << "frame " << i;
    EXPECT_EQ(test::FirstNonZero(heard, onset + int64_t(kept.size())), -1);
    sound->Stop();
}

TEST_F(SoundOutputTest, TwoPortsSoundAtOnce)
{
    auto a = Output();
    auto b = Output();
    ASSERT_EQ(a->Play(), 1);
    // Puts the two outputs out of step, so that each must keep its own block ends instead of
    // sharing one rhythm.
    clock.Advance(100); // b's blocks end 100 frames after a's
    ASSERT_EQ(b->Play(), 1);
    clock.AdvanceBlocks(2);
    const int64_t pushed = CaptureClock::Now();
    constexpr int32_t kBlocks = 6;
    const auto toneA = test::Tone(440.0, kBlocks * kBlockFrames, 9000.0);
    const auto toneB = test::Tone(1000.0, kBlocks * kBlockFrames, 7000.0, 1.0);
    for (int i = 0; i < kBlocks; ++i) {
        ASSERT_EQ(test::PushBlockOf(*a, toneA, i, 1), 1);
        ASSERT_EQ(test::PushBlockOf(*b, toneB, i, 1), 1);
    }
    clock.AdvanceBlocks(kBlocks + 17);
    const auto heard = CaptureClock::Read(pushed, CaptureClock::Now() - pushed);
    // The push came 100 frames after an end of b's blocks and 220 before one of a's.
    const int64_t onsetA = 220 + kPlayBackBlocks * kBlockFrames;
    const int64_t onsetB = 320 + kPlayBackBlocks * kBlockFrames;
    // Goes through the whole recording, so the silence before, between and after the tones is
    // checked too. The peaks add up to at most 16000, so no sample is clamped.
    for (int64_t i = 0; i < int64_t(heard.size()); ++i) {
        int32_t expected = 0;
        if (i >= onsetA && i - onsetA < int64_t(toneA.size()))
            expected += toneA[size_t(i - onsetA)];
        if (i >= onsetB && i - onsetB < int64_t(toneB.size()))
            expected += toneB[size_t(i - onsetB)];
        ASSERT_EQ(heard[size_t(i)], expected) << "frame " << i;
    }
    a->Stop();
    b->Stop();
}

TEST_F(SoundOutputTest, VolumeMapsToTheTopThirdOfTheDeviceRangeAndBack)
{
    struct VolumeCase {
        uint16_t volume;
        int32_t device;
        int32_t readBack;
    };
    // The way back is not exact: 32768 is stored as -1667 and reads back as 32760, while 0 and 1
    // share -3334 and read back as -15. Callers must therefore expect values below zero.
    const VolumeCase cases[] = {{0, -3334, -15}, {32768, -1667, 32760}, {65535, 0, 65535}, {1, -3334, -15}};
    auto sound = Output();
    for (const VolumeCase& c : cases) {
        EXPECT_EQ(CSound::ToDeviceVolume(c.volume), c.device) << c.volume;
        EXPECT_EQ(sound->SetVolume(c.volume), 1);
        EXPECT_EQ(sound->m_Volume.m_nVolume.load(), c.device);
        int32_t applied = 1;
        sound->m_Device.m_pDSBuffer.load()->GetVolume(&applied);
        EXPECT_EQ(applied, c.device) << "applied to the buffer";
        int32_t read = 0;
        ASSERT_TRUE(sound->GetVolume(read));
        EXPECT_EQ(read, c.readBack) << c.volume;
    }
    sound->Mute();
    int32_t read = 0;
    ASSERT_TRUE(sound->GetVolume(read));
    // The value is read from the buffer, not from the stored volume, which is why muting shows
    // here while m_nVolume keeps its -3334.
    EXPECT_EQ(read, -131070) << "muted";
    EXPECT_EQ(sound->m_Volume.m_nVolume.load(), -3334) << "muting leaves the stored volume";

    // Without Init there is no buffer, so both calls report failure.
    CSound uninitialised;
    EXPECT_EQ(uninitialised.SetVolume(65535), 0);
    EXPECT_FALSE(uninitialised.GetVolume(read));
}

TEST_F(SoundOutputTest, MutedOutputIsSilentAndPlayLiftsTheMute)
{
    auto sound = Output();
    ASSERT_EQ(sound->SetVolume(65535), 1);
    ASSERT_EQ(sound->Play(), 1);
    // 16 blocks of one level, heard from block 16 to block 32 after Play. The muted stretch, 17 to
    // 21, and the lifted one, 21 to 25, both lie inside it, so silence can only come from the
    // mute.
    const std::vector<int16_t> level(16 * kBlockFrames, 4000);
    for (int i = 0; i < 16; ++i)
        test::PushBlockOf(*sound, level, i, 1);
    clock.AdvanceBlocks(17);
    const int64_t muted = CaptureClock::Now();
    sound->Mute();
    clock.AdvanceBlocks(4);
    const int64_t lifted = CaptureClock::Now();
    ASSERT_EQ(sound->Play(), 1);
    clock.AdvanceBlocks(4);
    // The block just before the mute proves that the sound was already audible.
    const auto before = CaptureClock::Read(muted - kBlockFrames, kBlockFrames);
    const auto during = CaptureClock::Read(muted, lifted - muted);
    const auto after = CaptureClock::Read(lifted, 4 * kBlockFrames);
    EXPECT_EQ(before, std::vector<int16_t>(before.size(), 4000));
    EXPECT_EQ(test::FirstNonZero(during), -1) << "muted";
    EXPECT_EQ(after, std::vector<int16_t>(after.size(), 4000)) << "Play applies the stored volume";
    sound->Stop();
}

TEST_F(SoundOutputTest, PlayTwiceStartsOneWriterAndOnePlay)
{
    auto sound = Output();
    ASSERT_EQ(sound->Play(), 1);
    const auto writer = sound->m_Writer.m_hWriterThread.get_id();
    clock.AdvanceBlocks(3);
    const uint32_t cursor = test::PlayCursor(*sound);
    ASSERT_EQ(sound->Play(), 1);
    EXPECT_EQ(sound->m_Writer.m_hWriterThread.get_id(), writer);
    EXPECT_EQ(test::PlayCursor(*sound), cursor) << "the buffer goes on, not started again";
    sound->Stop();
    // Stop does not rewind the buffer, so a later Play goes on from this cursor.
    EXPECT_EQ(test::PlayCursor(*sound), cursor) << "stopped where it was";
    ASSERT_EQ(sound->Play(), 1);
    // Only checks that a thread exists. An ended thread's id may be used again, so comparing it
    // with the old id would prove nothing.
    EXPECT_NE(sound->m_Writer.m_hWriterThread.get_id(), std::thread::id())
        << "a new writer after a stop";
    sound->Stop();
}

TEST_F(SoundOutputTest, StopReturnsWithinHalfASecondWithTheWriterEnded)
{
    struct StopCase {
        const char* name;
        // Brings the output into the state in which Stop is called. An initialised output is
        // already watched by the clock at that point.
        std::function<void(CSound&, CaptureClock&)> setUp;
        bool initialised;
    };
    const auto tone = test::Tone(440.0, 16 * kBlockFrames, 9000.0);
    const StopCase cases[] = {
        {"never initialised", [](CSound&, CaptureClock&) {}, false},
        {"initialised, never played", [](CSound&, CaptureClock&) {}, true},
        {"playing an empty ring", [](CSound& s, CaptureClock& c) { s.Play(); c.AdvanceBlocks(3); }, true},
        {"playing a full ring",
         [&](CSound& s, CaptureClock& c) {
             s.Play();
             for (int i = 0; i < 16; ++i)
                 test::PushBlockOf(s, tone, i, 1);
             c.AdvanceBlocks(20);
             // The first 16 blocks have all been taken after 20 blocks of play, so the ring is
             // filled again and Stop finds audible samples waiting.
             for (int i = 0; i < 16; ++i)
                 test::PushBlockOf(s, tone, i, 1);
         },
         true},
        {"stopped already", [](CSound& s, CaptureClock& c) { s.Play(); c.AdvanceBlocks(1); s.Stop(); }, true},
        {"playing a lost buffer", [](CSound& s, CaptureClock& c) { s.Play(); c.AdvanceBlocks(1); TavloPlatform_LoseSoundBuffers(); }, true},
        {"torn down", [](CSound& s, CaptureClock& c) { s.Play(); c.AdvanceBlocks(1); s.Teardown(); }, false},
    };
    for (const StopCase& c : cases) {
        CSound sound;
        // Declared after the output, so it is destroyed first and does not outlive what it
        // watches.
        CaptureClock localClock;
        if (c.initialised) {
            ASSERT_EQ(sound.Init(), 1) << c.name;
            localClock.Watch(sound);
        }
        c.setUp(sound, localClock);
        // A producer waiting for a free count does not hold the stop up.
        std::thread producer([&] { test::PushBlockOf(sound, tone, 0, 0); });
        const auto before = Clock::now();
        sound.Stop();
        // The time is taken around Stop alone. The producer may spend its own half second waiting
        // and is joined only after the checks.
        EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500)) << c.name;
        EXPECT_FALSE(sound.m_Writer.m_hWriterThread.joinable()) << c.name;
        EXPECT_EQ(sound.m_Device.m_bPlaying.load(), 0) << c.name;
        // An output without a buffer has nothing more to check.
        if (auto buffer = sound.m_Device.m_pDSBuffer.load()) {
            EXPECT_FALSE(buffer->IsPlaying()) << c.name;
            // The writer wrote its 16 blocks of silence before it ended.
            void* p1 = nullptr;
            uint32_t n1 = 0;
            // A buffer that is still lost refuses the lock, and then there is no memory to
            // compare.
            if (buffer->Lock(0, kSoundBufferBytes, &p1, &n1, nullptr, nullptr, 0) == platform::SoundResult::Ok) {
                const std::vector<uint8_t> zeros(kSoundBufferBytes, 0);
                EXPECT_EQ(std::memcmp(p1, zeros.data(), n1), 0) << c.name;
                buffer->Unlock(p1, n1, nullptr, 0);
            }
        }
        producer.join();
    }
}

TEST_F(SoundOutputTest, StopSilencesTheRingButKeepsItsFlagsAndIndices)
{
    auto sound = Output();
    ASSERT_EQ(sound->Play(), 1);
    const std::vector<int16_t> level(kBlockFrames, 1234);
    for (int i = 0; i < 7; ++i)
        test::PushBlockOf(*sound, level, 0, 1);
    clock.AdvanceBlocks(2);
    sound->Stop();
    std::lock_guard ring(sound->m_RingState.m_csRing);
    // 7 pushes from an empty ring end at block 7 and 2 played blocks bring the reader to block 2,
    // which leaves 5 marked as full although their samples are now zero.
    EXPECT_EQ(sound->m_RingState.m_nLastWritten, 7);
    EXPECT_EQ(sound->m_RingState.m_nLastRead, 2);
    int32_t full = 0;
    for (uint32_t i = 0; i < kRingBlocks; ++i) {
        full += sound->m_RingState.m_bBlockFull[i];
        for (uint8_t byte : sound->m_RingState.m_Ring[i])
            ASSERT_EQ(byte, 0) << "block " << i;
    }
    EXPECT_EQ(full, 5);
}

TEST_F(SoundOutputTest, WriteBlockWaitsUntilTheCursorHasLeftTheBlockSaveTheLast)
{
    struct WriteCase {
        uint32_t offset;
        uint32_t cursor;
        int32_t written;
    };
    // The block at 3200 covers bytes 3200 to 3839: it is refused at cursor 3838, its last frame,
    // and written at 3840. The block at 9600 is written even with the cursor inside it, as at 9600
    // and 10238, because the cursor wraps to 0 at its end and has no higher position to reach.
    const WriteCase cases[] = {
        {0, 0, 0},      {0, 638, 0},    {0, 640, 1},     {0, 5000, 1},    {3200, 3838, 0},
        {3200, 3840, 1}, {8960, 9598, 0}, {8960, 9600, 1}, {9600, 0, 1},    {9600, 2, 1},
        {9600, 9600, 1}, {9600, 10238, 1},
    };
    auto sound = Output(); // never played: no writer, the test writes
    auto buffer = sound->m_Device.m_pDSBuffer.load();
    const std::vector<int16_t> level(kBlockFrames, 777);
    for (const WriteCase& c : cases) {
        buffer->Play(0, 0, platform::kPlayLooping);
        const uint32_t now = test::PlayCursor(*sound);
        // Moves the cursor forward to the wanted byte, through the wrap if need be: from 640 to
        // 5000 are 4360 bytes, or 2180 frames, and from 9600 to 0 are 640 bytes, or 320 frames. No
        // writer is running, so the clock is moved directly.
        TavloPlatform_AdvanceSoundCapture(int32_t(((c.cursor + kSoundBufferBytes - now) % kSoundBufferBytes) / 2));
        buffer->Stop();
        ASSERT_EQ(test::PlayCursor(*sound), c.cursor);
        test::PushBlockOf(*sound, level, 0, 1);
        sound->m_Writer.m_nWriteOffset = c.offset;
        // Set by hand, so that the reset made by a refused write can be told from an event that
        // was never set.
        sound->m_Writer.m_hNotifyEvent->Set();
        EXPECT_EQ(sound->WriteBlock(false), c.written) << c.offset << " at cursor " << c.cursor;
        // A refused write must leave the offset alone, so that the same block is tried again. A
        // written one moves it on by a block, and from 9600 it wraps to 0.
        EXPECT_EQ(sound->m_Writer.m_nWriteOffset.load(),
                  c.written ? (c.offset + kPcmBlockBytes) % kSoundBufferBytes : c.offset);
        EXPECT_EQ(sound->m_Writer.m_hNotifyEvent->IsSet(), c.written == 1)
            << "a refused block resets the notify event";
        EXPECT_EQ(FullBlocks(*sound), c.written ? 0 : 1) << "a written block takes the ring block";
        std::vector<uint8_t> taken(kPcmBlockBytes);
        // Takes out the block that a refused write left in the ring, so the next case starts with
        // an empty one.
        sound->PopBlock(taken.data());
    }
}

TEST_F(SoundOutputTest, LostBufferIsRestoredAtTheNextBlockWhichIsNotWritten)
{
    auto sound = std::make_unique<CSound>();
    ASSERT_EQ(sound->Init(), 1);
    CaptureClock unwatched;
    ASSERT_EQ(sound->Play(), 1);
    clock.Watch(*sound);
    clock.AdvanceBlocks(3);
    const uint32_t offset = sound->m_Writer.m_nWriteOffset.load();
    ASSERT_EQ(TavloPlatform_LoseSoundBuffers(), 1);
    // This clock does not watch the output, so the advance does not keep step with a writer that
    // will skip the block. The loop below waits for the restore instead.
    unwatched.AdvanceBlocks(1);
    auto buffer = sound->m_Device.m_pDSBuffer.load();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (buffer->IsLost() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(buffer->IsLost()) << "the writer restores it";
    // Gives a write that wrongly followed the restore time to show in the offset.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sound->m_Writer.m_nWriteOffset.load(), offset) << "that block is not written";
    sound->Stop();
}

TEST_F(SoundOutputTest, NothingWorksBeforeInit)
{
    CSound sound;
    std::vector<uint8_t> block(kPcmBlockBytes, 0x5A);
    EXPECT_EQ(sound.Play(), 0);
    EXPECT_EQ(sound.PushBlock(block.data(), 640, 1), 0);
    EXPECT_EQ(sound.PopBlock(block.data()), 0);
    EXPECT_EQ(block[0], 0x5A) << "out untouched";
    EXPECT_EQ(sound.WriteBlock(true), 0);
    sound.Stop();
    EXPECT_FALSE(sound.m_Writer.m_hWriterThread.joinable());
    // The refused calls and the Stop before it must not keep the output from being initialised.
    EXPECT_EQ(sound.Init(), 1);
    EXPECT_EQ(sound.Init(), 1) << "Init again keeps the buffer";
    EXPECT_EQ(sound.PushBlock(nullptr, 640, 1), 0) << "no data";
    EXPECT_EQ(sound.PushBlock(block.data(), -1, 1), 0);
}

// Client threads set the output up and tear it down while the play thread mutes it
// and reads its volume: the buffer is always one that was stored, or none.
TEST_F(SoundOutputTest, SetUpAndTeardownWhileAnotherThreadMutes)
{
    CSound sound;
    std::atomic<bool> done{false};
    std::thread muter([&] {
        // What GetVolume returns is not checked, since either answer is right depending on whether
        // a buffer is stored at that moment. The test is that both calls cope with the change.
        int32_t volume = 0;
        while (!done.load()) {
            sound.Mute();
            sound.GetVolume(volume);
        }
    });
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(sound.Init(), 1);
        // Tears down on even rounds only, so Init meets both an output without a buffer and one
        // that still has it. The last round, 299, is odd and leaves the buffer that is checked
        // after the join.
        if (i % 2 == 0)
            sound.Teardown();
    }
    done = true;
    muter.join();
    EXPECT_NE(sound.m_Device.m_pDSBuffer.load(), nullptr);
    sound.Teardown();
}

TEST_F(SoundOutputTest, DeviceIsSharedAndOutlivesTheTeardown)
{
    CSound a;
    CSound b;
    ASSERT_EQ(a.Init(), 1);
    // Holds its own reference, so the later comparisons are with the same living device.
    auto device = g_pDirectSound.load();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->CooperativeLevel(), platform::kLevelPriority);
    ASSERT_EQ(b.Init(), 1);
    EXPECT_EQ(g_pDirectSound.load(), device);
    // The outputs share the device but not the buffer, so tearing one down leaves the other's
    // buffer alone.
    EXPECT_NE(a.m_Device.m_pDSBuffer.load(), b.m_Device.m_pDSBuffer.load());
    a.Teardown();
    EXPECT_EQ(a.m_Device.m_bInited.load(), 0);
    EXPECT_EQ(a.m_Device.m_pDSBuffer.load(), nullptr);
    EXPECT_EQ(g_pDirectSound.load(), device);
    EXPECT_EQ(a.Init(), 1) << "a new buffer after the teardown";
    EXPECT_NE(a.m_Device.m_pDSBuffer.load(), nullptr);
}

} // namespace
} // namespace tavlo
