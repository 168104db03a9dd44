// The sound device stand-in on the capture output, whose clock moves only when the
// test advances it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "TavloPlatform.h"
#include "platform/sound/SoundDevice.h"
#include "platform/sync/Event.h"

namespace tavlo::platform {
namespace {

// Checks the sound buffers' rules on play cursor, locks, volume, mixing, notifications and loss by
// exact numbers instead of by real time. The fixture selects the capture output and then takes the
// process's single device, from which the tests make their buffers. A typical test writes samples
// through a lock, starts looping play, advances the capture clock by a number of frames, and
// compares the recorded samples or the play cursor with worked values. Lengths and cursors of
// buffers are in bytes and clock steps in frames; a frame of the mix format is one 16-bit mono
// sample, so it takes two bytes.
constexpr uint32_t kAllControls = kBufferCtrlVolume | kBufferCtrlPositionNotify;

class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The output has to be chosen before Create, since a device that exists refuses a change
        // to another output. Choosing the capture output again is still accepted, so this also
        // holds if a device is already there.
        ASSERT_EQ(TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_CAPTURE), 1);
        device = SoundDevice::Create();
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(TavloPlatform_GetSoundOutput(), TAVLO_SOUND_OUTPUT_CAPTURE);
    }

    // The default flags allow volume and notifications; tests of a refused control pass 0. The
    // check inside is an EXPECT because gtest's ASSERT macros need a function returning void, so
    // after a failure the test goes on with whatever pointer it got.
    std::shared_ptr<SoundBuffer> MakeBuffer(uint32_t bytes, uint32_t flags = kAllControls)
    {
        std::shared_ptr<SoundBuffer> buffer;
        EXPECT_EQ(device->CreateSoundBuffer({flags, bytes, MixFormat()}, buffer), SoundResult::Ok);
        return buffer;
    }

    // Writes samples into the buffer from offset on through a lock.
    static void Write(SoundBuffer& buffer, uint32_t offset, const std::vector<int16_t>& samples)
    {
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t n1 = 0;
        uint32_t n2 = 0;
        const uint32_t bytes = uint32_t(samples.size() * 2);
        // The samples may not outnumber the buffer's frames, or Lock refuses. A failed ASSERT
        // leaves only this helper, not the calling test.
        ASSERT_EQ(buffer.Lock(offset, bytes, &p1, &n1, &p2, &n2, 0), SoundResult::Ok);
        std::memcpy(p1, samples.data(), n1);
        // The second part is there only when the range wraps past the buffer's end; otherwise p2
        // is null. n1 counts bytes, so the source is stepped through as bytes, not as samples.
        if (n2)
            std::memcpy(p2, reinterpret_cast<const uint8_t*>(samples.data()) + n1, n2);
        ASSERT_EQ(buffer.Unlock(p1, n1, p2, n2), SoundResult::Ok);
    }

    static uint32_t Cursor(const SoundBuffer& buffer)
    {
        uint32_t play = 0;
        EXPECT_EQ(buffer.GetCurrentPosition(&play, nullptr), SoundResult::Ok);
        return play;
    }

    // Advances the capture clock and returns what it recorded meanwhile.
    static std::vector<int16_t> Record(int32_t frames)
    {
        // The length is taken before the clock moves, so that reading from it yields just the
        // frames of this step.
        const int64_t from = TavloPlatform_GetSoundCaptureLength();
        EXPECT_EQ(TavloPlatform_AdvanceSoundCapture(frames), 1);
        // Filled with a value other than silence, so that frames the read leaves out cannot pass
        // for zeros in the tests that expect silence.
        std::vector<int16_t> out(size_t(frames), int16_t(0x7777));
        EXPECT_EQ(TavloPlatform_ReadSoundCapture(from, out.data(), frames), frames);
        return out;
    }

    std::shared_ptr<SoundDevice> device;
};

TEST_F(SoundDeviceTest, OneDevicePerProcessAndItsOutputCannotChangeOnceMade)
{
    EXPECT_EQ(SoundDevice::Create(), device);
    EXPECT_EQ(SoundDevice::Existing(), device);
    // Another output is refused while the device exists, but naming the current one succeeds; an
    // unknown output and a negative advance are refused too.
    EXPECT_EQ(TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_NULL), 0);
    EXPECT_EQ(TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_CAPTURE), 1);
    EXPECT_EQ(TavloPlatform_SelectSoundOutput(99), 0);
    EXPECT_EQ(TavloPlatform_AdvanceSoundCapture(-1), 0);
}

TEST_F(SoundDeviceTest, CooperativeLevelsOneToFour)
{
    // 0 and 5 lie just outside the accepted range.
    for (uint32_t level : {0u, 5u})
        EXPECT_EQ(device->SetCooperativeLevel(0, level), SoundResult::InvalidParam) << level;
    for (uint32_t level : {kLevelNormal, kLevelPriority, kLevelExclusive, kLevelWritePrimary}) {
        EXPECT_EQ(device->SetCooperativeLevel(0, level), SoundResult::Ok);
        EXPECT_EQ(device->CooperativeLevel(), level);
    }
}

// One buffer request and its expected result; a refused request must also leave the caller's
// pointer null.
struct BufferDescCase {
    const char* name;
    uint32_t flags;
    uint32_t bytes;
    WaveFormat format;
    SoundResult expected;
};

// Starts from the accepted format so that a case differs from it only in what the change touches.
// Captureless lambdas convert to the plain function pointer.
WaveFormat With(void (*change)(WaveFormat&))
{
    WaveFormat f = MixFormat();
    change(f);
    return f;
}

TEST_F(SoundDeviceTest, BuffersOfTheMixFormatOnly)
{
    // The stereo, 44.1 kHz and 8-bit cases adjust the dependent fields too, so each format agrees
    // with itself: stereo has 2 x 2 = 4 bytes a frame and 8000 x 4 = 32000 bytes a second. Sizes
    // must hold whole samples, hence 641 is refused, and 4 bytes is accepted where 2 is not.
    const BufferDescCase cases[] = {
        {"mix format", kAllControls, 10240, MixFormat(), SoundResult::Ok},
        {"smallest", 0, 4, MixFormat(), SoundResult::Ok},
        {"too small", 0, 2, MixFormat(), SoundResult::InvalidParam},
        {"half a sample", 0, 641, MixFormat(), SoundResult::InvalidParam},
        {"primary", 1, 10240, MixFormat(), SoundResult::InvalidParam},
        {"stereo", 0, 10240, With([](WaveFormat& f) { f.channels = 2; f.blockAlign = 4; f.avgBytesPerSec = 32000; }), SoundResult::BadFormat},
        {"44.1 kHz", 0, 10240, With([](WaveFormat& f) { f.samplesPerSec = 44100; f.avgBytesPerSec = 88200; }), SoundResult::BadFormat},
        {"8-bit", 0, 10240, With([](WaveFormat& f) { f.bitsPerSample = 8; f.blockAlign = 1; f.avgBytesPerSec = 8000; }), SoundResult::BadFormat},
        {"not PCM", 0, 10240, With([](WaveFormat& f) { f.formatTag = 3; }), SoundResult::BadFormat},
    };
    for (const BufferDescCase& c : cases) {
        std::shared_ptr<SoundBuffer> buffer;
        EXPECT_EQ(device->CreateSoundBuffer({c.flags, c.bytes, c.format}, buffer), c.expected) << c.name;
        EXPECT_EQ(buffer != nullptr, c.expected == SoundResult::Ok) << c.name;
    }
}

TEST_F(SoundDeviceTest, CursorMovesAtTheFormatRateWhilePlayingAndStaysWhenStopped)
{
    auto buffer = MakeBuffer(10240);
    Record(800);
    EXPECT_EQ(Cursor(*buffer), 0u) << "a buffer that does not play keeps its cursor";
    EXPECT_EQ(buffer->Play(0, 0, kPlayLooping), SoundResult::Ok);
    // Each step adds to the ones before: 1 + 319 + 4480 = 4800 frames put the cursor at 9600, and
    // 320 more reach 10,240, which reads as 0. The last 8000 frames are one loop of 5120 and 2880
    // over, so 5760 bytes.
    EXPECT_TRUE(buffer->IsPlaying());
    // frames advanced -> cursor, wrapping at 10,240 bytes (5,120 frames)
    const std::pair<int32_t, uint32_t> steps[] = {{1, 2}, {319, 640}, {4480, 9600}, {320, 0}, {8000, 5760}};
    for (auto [frames, cursor] : steps) {
        Record(frames);
        EXPECT_EQ(Cursor(*buffer), cursor) << "after " << frames << " frames";
    }
    EXPECT_EQ(buffer->Stop(), SoundResult::Ok);
    Record(1000);
    EXPECT_EQ(Cursor(*buffer), 5760u);
    // Play does not rewind: 5760 bytes plus 160 frames of 2 bytes gives 6080.
    EXPECT_EQ(buffer->Play(0, 0, kPlayLooping | kPlayLocSoftware), SoundResult::Ok);
    Record(160);
    EXPECT_EQ(Cursor(*buffer), 6080u) << "play goes on from where it stopped";
    EXPECT_EQ(buffer->Play(0, 0, 0), SoundResult::InvalidParam) << "looping play only";
    EXPECT_EQ(buffer->Play(1, 0, kPlayLooping), SoundResult::InvalidParam);
}

// The sizes expected for the two parts of a lock; they are not looked at when the lock is refused.
struct LockCase {
    uint32_t offset;
    uint32_t bytes;
    SoundResult expected;
    uint32_t first;
    uint32_t second;
};

TEST_F(SoundDeviceTest, LocksComeInOneOrTwoParts)
{
    auto buffer = MakeBuffer(10240);
    // The first part runs to the buffer's end and the second starts again at 0: 480 bytes from
    // 10,000 give 240 and 240, and a full-size lock from 6 gives 10,234 and 6. The offset must lie
    // below the size, and the length must be from 1 byte up to the size.
    const LockCase cases[] = {
        {0, 640, SoundResult::Ok, 640, 0},
        {9600, 640, SoundResult::Ok, 640, 0},
        {9600, 1280, SoundResult::Ok, 640, 640},
        {10000, 480, SoundResult::Ok, 240, 240},
        {6, 10240, SoundResult::Ok, 10234, 6},
        {0, 10240, SoundResult::Ok, 10240, 0},
        {10240, 2, SoundResult::InvalidParam, 0, 0},
        {0, 0, SoundResult::InvalidParam, 0, 0},
        {0, 10242, SoundResult::InvalidParam, 0, 0},
    };
    for (const LockCase& c : cases) {
        void* p1 = nullptr;
        // Starts as a non-null dummy, with both sizes at 99, so the checks below show that Lock
        // itself sets the second part to null and 0 when the range does not wrap.
        void* p2 = reinterpret_cast<void*>(1);
        uint32_t n1 = 99;
        uint32_t n2 = 99;
        EXPECT_EQ(buffer->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, 0), c.expected) << c.offset << "+" << c.bytes;
        if (c.expected != SoundResult::Ok)
            continue;
        EXPECT_EQ(n1, c.first);
        EXPECT_EQ(n2, c.second);
        EXPECT_NE(p1, nullptr);
        EXPECT_EQ(p2 != nullptr, c.second > 0);
        void* q1 = nullptr;
        uint32_t m1 = 0;
        EXPECT_EQ(buffer->Lock(0, 2, &q1, &m1, nullptr, nullptr, 0), SoundResult::InvalidCall) << "one lock at a time";
        // Must come before the next case, as a lock still held would make its Lock fail.
        EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), SoundResult::Ok);
    }
    void* p1 = nullptr;
    uint32_t n1 = 0;
    EXPECT_EQ(buffer->Lock(9600, 1280, &p1, &n1, nullptr, nullptr, 0), SoundResult::InvalidParam)
        << "a lock that wraps needs somewhere to put its second part";
    // The refused Lock above left nothing locked, so there is nothing to unlock.
    EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), SoundResult::InvalidCall);
}

TEST_F(SoundDeviceTest, WrittenSamplesLoopThroughTheCaptureExactly)
{
    auto buffer = MakeBuffer(1000); // 500 frames
    std::vector<int16_t> ramp(500);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(int(i) * 61 - 15000);
    // Written in two parts from an offset near the end; sample k lands at byte 2k
    // from offset 900.
    std::vector<int16_t> rotated(500);
    // Offset 900 is frame 450. The first 50 samples fill frames 450 to 499 and the other 450 wrap
    // to frame 0, so the buffer ends up holding the ramp in order from its start.
    for (size_t k = 0; k < 500; ++k)
        rotated[k] = ramp[(450 + k) % 500];
    Write(*buffer, 900, rotated);
    ASSERT_EQ(buffer->Play(0, 0, kPlayLooping), SoundResult::Ok);
    // Two and a half loops, so the seam from frame 499 back to 0 is heard twice. The ramp's
    // samples all differ, so a slip of one frame would show.
    const std::vector<int16_t> heard = Record(1250);
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], ramp[i % 500]) << "frame " << i;
}

TEST_F(SoundDeviceTest, VolumeIsAGainOfTenToTheVolumeOverTwoThousand)
{
    auto buffer = MakeBuffer(640);
    Write(*buffer, 0, std::vector<int16_t>(320, 20000));
    ASSERT_EQ(buffer->Play(0, 0, kPlayLooping), SoundResult::Ok);
    // Volumes run from 0 down to -10000. By the formula -2000 is a gain of 0.1, so 20000 becomes
    // 2000, and -10000 leaves 0.2, which the tolerance of 1 lets round to 0.
    for (int32_t volume : {0, -1, -600, -1667, -2000, -3334, -6000, -9999, -10000}) {
        ASSERT_EQ(buffer->SetVolume(volume), SoundResult::Ok);
        int32_t read = 1;
        EXPECT_EQ(buffer->GetVolume(&read), SoundResult::Ok);
        EXPECT_EQ(read, volume);
        const double expected = 20000.0 * std::pow(10.0, volume / 2000.0);
        for (int16_t s : Record(40))
            ASSERT_NEAR(s, expected, 1.0) << "volume " << volume;
    }
    // One step beyond either end of the range. The loop above ended at -10000, so that is the
    // value that must survive.
    for (int32_t bad : {1, -10001}) {
        EXPECT_EQ(buffer->SetVolume(bad), SoundResult::InvalidParam);
        int32_t read = 1;
        buffer->GetVolume(&read);
        EXPECT_EQ(read, -10000) << "a refused volume changes nothing";
    }
    // Without the volume flag even a valid volume is refused, and so is reading it.
    auto plain = MakeBuffer(640, 0);
    int32_t read = 0;
    EXPECT_EQ(plain->SetVolume(0), SoundResult::ControlUnavailable);
    EXPECT_EQ(plain->GetVolume(&read), SoundResult::ControlUnavailable);
}

TEST_F(SoundDeviceTest, MinimumVolumeIsSilentEvenForManyFullScaleBuffers)
{
    // Holds all the buffers while they are recorded, since a released buffer drops out of the mix.
    std::vector<std::shared_ptr<SoundBuffer>> buffers;
    for (int i = 0; i < 16; ++i) {
        buffers.push_back(MakeBuffer(640));
        Write(*buffers.back(), 0, std::vector<int16_t>(320, i % 2 ? int16_t(-32768) : int16_t(32767)));
        ASSERT_EQ(buffers.back()->SetVolume(kVolumeMin), SoundResult::Ok);
        ASSERT_EQ(buffers.back()->Play(0, 0, kPlayLooping), SoundResult::Ok);
    }
    for (int16_t s : Record(640))
        ASSERT_EQ(s, 0);
}

TEST_F(SoundDeviceTest, PlayingBuffersAreSummedAndClamped)
{
    struct MixCase {
        int16_t a, b, mixed;
    };
    // The sum is clamped to the 16-bit range instead of wrapping: 20000 + 20000 gives 32767, not
    // -25536.
    const MixCase cases[] = {{1000, -300, 700}, {20000, 20000, 32767}, {-20000, -20000, -32768}, {0, 5, 5}};
    for (const MixCase& c : cases) {
        // Both buffers go out of scope while still playing, so each case also relies on those of
        // the case before having left the mix.
        auto a = MakeBuffer(64);
        auto b = MakeBuffer(64);
        Write(*a, 0, std::vector<int16_t>(32, c.a));
        Write(*b, 0, std::vector<int16_t>(32, c.b));
        a->Play(0, 0, kPlayLooping);
        b->Play(0, 0, kPlayLooping);
        for (int16_t s : Record(100))
            ASSERT_EQ(s, c.mixed) << c.a << " + " << c.b;
    }
    // Buffers gone or stopped take no part.
    auto quiet = MakeBuffer(64);
    // Never played, so its 1234 must not be heard; nor may the 5 of the last case, whose buffers
    // are gone.
    Write(*quiet, 0, std::vector<int16_t>(32, 1234));
    for (int16_t s : Record(100))
        ASSERT_EQ(s, 0);
}

TEST_F(SoundDeviceTest, EachNotificationIsSetWhenTheCursorPassesItsOffset)
{
    // An event is set once the frame holding its byte has been played, so odd offsets work too:
    // 639 is in the frame of bytes 638 and 639, which leaves the cursor at 640. Offset 0 fires
    // after the first frame, at cursor 2, not when play starts, and 1279 fires as the cursor wraps
    // to 0.
    auto buffer = MakeBuffer(1280);
    // offset -> cursor at which its event must be found set, frame by frame
    const std::pair<uint32_t, uint32_t> positions[] = {{0, 2}, {1, 2}, {639, 640}, {640, 642}, {1279, 0}};
    std::vector<NotifyPosition> notify;
    for (auto [offset, cursor] : positions)
        notify.push_back({offset, std::make_shared<Event>(Event::Mode::AutoReset)});
    ASSERT_EQ(buffer->SetNotificationPositions(notify.data(), uint32_t(notify.size())), SoundResult::Ok);
    ASSERT_EQ(buffer->Play(0, 0, kPlayLooping), SoundResult::Ok);
    EXPECT_EQ(buffer->SetNotificationPositions(notify.data(), 1), SoundResult::InvalidCall) << "not while playing";
    for (int loop = 0; loop < 2; ++loop) {
        std::vector<int> times(notify.size(), 0);
        // 640 frames are exactly one loop of 1280 bytes. Advancing one frame at a time ties each
        // event to a single cursor value.
        for (int frame = 0; frame < 640; ++frame) {
            Record(1);
            const uint32_t cursor = Cursor(*buffer);
            for (size_t i = 0; i < notify.size(); ++i) {
                // A successful wait resets the event, so a second hit in the same loop would be
                // counted again and fail the check for exactly one.
                if (notify[i].event->Wait(0)) {
                    ++times[i];
                    EXPECT_EQ(cursor, positions[i].second) << "offset " << positions[i].first;
                }
            }
        }
        for (size_t i = 0; i < notify.size(); ++i)
            EXPECT_EQ(times[i], 1) << "offset " << positions[i].first << ", loop " << loop;
    }
    // Positions can be set only while stopped; without this the calls below would fail for
    // playing, not for their bad arguments. Offset 1280 is one past the last byte.
    buffer->Stop();
    const NotifyPosition outside{1280, notify[0].event};
    const NotifyPosition noEvent{0, nullptr};
    EXPECT_EQ(buffer->SetNotificationPositions(&outside, 1), SoundResult::InvalidParam);
    EXPECT_EQ(buffer->SetNotificationPositions(&noEvent, 1), SoundResult::InvalidParam);
    EXPECT_EQ(MakeBuffer(1280, 0)->SetNotificationPositions(notify.data(), 1), SoundResult::ControlUnavailable);
}

TEST_F(SoundDeviceTest, LostBufferPlaysSilenceKeepsTimeAndIsRestoredEmpty)
{
    auto buffer = MakeBuffer(640);
    auto event = std::make_shared<Event>(Event::Mode::AutoReset);
    const NotifyPosition end{639, event};
    ASSERT_EQ(buffer->SetNotificationPositions(&end, 1), SoundResult::Ok);
    Write(*buffer, 0, std::vector<int16_t>(320, 3000));
    ASSERT_EQ(buffer->Play(0, 0, kPlayLooping), SoundResult::Ok);
    // Stops short of the end of the loop, so the event at byte 639 is not set yet and can only
    // come from the time after the loss.
    Record(100);
    ASSERT_EQ(TavloPlatform_LoseSoundBuffers(), 1);
    EXPECT_TRUE(buffer->IsLost());
    void* p1 = nullptr;
    uint32_t n1 = 0;
    EXPECT_EQ(buffer->Lock(0, 640, &p1, &n1, nullptr, nullptr, 0), SoundResult::BufferLost);
    for (int16_t s : Record(320))
        ASSERT_EQ(s, 0);
    // 420 - 320 = 100 frames into the second loop, which is byte 200.
    EXPECT_EQ(Cursor(*buffer), 200u) << "420 frames into a loop of 320";
    EXPECT_TRUE(event->Wait(0)) << "a lost buffer still notifies";
    // Restore does not stop play: the recordings below go on without another Play, and the samples
    // written next are heard at once.
    EXPECT_EQ(buffer->Restore(), SoundResult::Ok);
    EXPECT_FALSE(buffer->IsLost());
    for (int16_t s : Record(320))
        ASSERT_EQ(s, 0) << "restored memory is silent until written";
    Write(*buffer, 0, std::vector<int16_t>(320, 3000));
    for (int16_t s : Record(320))
        ASSERT_EQ(s, 3000);
}

TEST_F(SoundDeviceTest, ALockHeldWhileTheBufferIsLostWritesNothing)
{
    auto buffer = MakeBuffer(640);
    void* p1 = nullptr;
    uint32_t n1 = 0;
    ASSERT_EQ(buffer->Lock(0, 640, &p1, &n1, nullptr, nullptr, 0), SoundResult::Ok);
    // A pattern that is not zero, so it would show below if it reached the restored memory.
    std::memset(p1, 0x11, n1);
    TavloPlatform_LoseSoundBuffers();
    // Unlock still succeeds on the lost buffer and ends the lock; otherwise the second Lock below
    // would be refused as one too many.
    EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), SoundResult::Ok);
    buffer->Restore();
    ASSERT_EQ(buffer->Lock(0, 640, &p1, &n1, nullptr, nullptr, 0), SoundResult::Ok);
    const std::vector<uint8_t> zeros(640, 0);
    EXPECT_EQ(std::memcmp(p1, zeros.data(), 640), 0);
    buffer->Unlock(p1, n1, nullptr, 0);
}

} // namespace
} // namespace tavlo::platform
