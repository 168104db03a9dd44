/*
 * Feeds one stream port of the player with numbered fixture frames, in randomly chosen episodes,
 * and checks that each valid frame meets the fate a model predicts for it. The feeder stamps a
 * frame with its own id, asks the model for the fate, tells the ledger and only then hands the
 * bytes in. The decode callback passes the stamp of each picture that survives its checks to the
 * same ledger. Episodes that go well end by draining the port, so the next one starts with nothing
 * queued or awaited. The ledger's totals become the run's figures at the end.
 */
#include "AccountFeeder.h"

#include <cstring>
#include <functional>
#include <thread>

#include "RecWriter.h"

namespace tavlo::chaos {

namespace {

constexpr uint32_t kStampBase = 1000000; // StampMs of frame n is kStampBase + n
constexpr uint32_t kOversize = 1048577;  // the smallest payload that the taker drops
constexpr uint32_t kCapacity = 4000000;
constexpr uint32_t kFullQueue = 100;
constexpr uint16_t kWidth = 176;
constexpr uint16_t kHeight = 144;
constexpr uint32_t kBrokenMagic = 0x00AB0100u;
constexpr int64_t kDrainMs = 10000;
constexpr int64_t kRefusedMs = 10000;

// The callback's signature has no user pointer, so the ledger it shares with the feeder has to be
// reachable from file scope.
FrameLedger g_ledger;

// A picture that fails a check here is reported and returns before the ledger hears of it, so a
// frame that was expected to show stays awaited and the next Drain runs into its time limit too.
void TAVLO_CALL OnAccountDecoded(int32_t port, uint8_t* y, int32_t size, FrameInfo* info,
                                 uint8_t* u, uint8_t* v)
{
    World& w = TheWorld();
    if (port != int32_t(kAccountPort) || info == nullptr || y == nullptr || u == nullptr ||
        v == nullptr) {
        w.findings.Fail("counted port's DecCallBack got port " + std::to_string(port) +
                        ", info " + ArgText(info));
        return;
    }
    // Two thirds of the size is luma: 38016 bytes at height 144 give 25344 / 144 = 176. The
    // product is taken in 64 bits so that it cannot overflow, and a height of zero or less gives
    // stride 0, which the next check refuses.
    const int32_t stride = info->height > 0 ? int32_t(int64_t(size) * 2 / 3 / info->height) : 0;
    if (info->width != kWidth || info->height != kHeight || stride < kWidth) {
        w.findings.Fail("counted port's picture " + std::to_string(info->width) + " x " +
                        std::to_string(info->height) + ", size " + std::to_string(size));
        return;
    }
    // The last byte of each plane is there.
    volatile uint8_t sink = uint8_t(y[int64_t(stride) * (kHeight - 1) + kWidth - 1]);
    // With stride 176 the last chroma byte is at 176 * 71 + 87 = 12583 for type 1 and at 88 * 71 +
    // 87 = 6335 for the others.
    const int64_t chroma = info->type == 1 ? stride : stride / 2;
    // The sum goes through a volatile so that the compiler has to keep the reads.
    sink = uint8_t(sink + u[chroma * (kHeight / 2 - 1) + kWidth / 2 - 1] +
                   v[chroma * (kHeight / 2 - 1) + kWidth / 2 - 1]);
    (void)sink;
    const std::string fault = g_ledger.Decoded(uint32_t(info->stampMs));
    if (!fault.empty())
        w.findings.Fail("counted port: " + fault);
}

// Holds references into the World it is given, which must outlive it. Start has to succeed before
// the first Episode; Finish is called whether it did or not.
class Feeder {
public:
    Feeder(World& world, uint64_t seed)
        : m_w(world), m_rng(seed), m_frames(world.fixtures.accountFrames),
          m_window(world.fixtures.windows.back())
    {
    }

    bool Start();
    void Episode();
    void Finish();

private:
    template <class F>
    auto Timed(const char* name, const std::string& args, Bound bound, F&& call)
    {
        return Call(m_w, name, args, bound, std::forward<F>(call));
    }
    const AccountFrame& NextFrame();
    void ToKeyFrame();
    std::vector<uint8_t> Bytes(const AccountFrame& f, uint32_t frameNum, uint32_t id,
                               uint32_t payloadBytes);
    // Hands a frame in until the queue takes it; the result of the last try (0 when it
    // was refused for kRefusedMs). before runs before each try, refused after each
    // refusal.
    int32_t Hand(const std::vector<uint8_t>& bytes, uint32_t length,
                 const std::function<void()>& before = [] {},
                 const std::function<void()>& refused = [] {});
    bool PushValid(const AccountFrame& f, uint32_t payloadBytes = 0);
    bool PushInvalid();
    bool Run(uint32_t frames);
    bool RunToKeyFrame(uint32_t atLeast);
    bool Drain();
    void SetQueue(uint32_t count);
    void SetSpeed(int32_t speed);
    void Pause(int32_t pause);
    bool Play();

    World& m_w;
    Rng m_rng;
    const std::vector<AccountFrame>& m_frames;
    const TAVLO_HWND m_window;
    size_t m_pos = 0;
    // Number of the next valid frame. It moves on only when a frame is taken, so that a gap arises
    // only where an episode makes one.
    uint32_t m_frameNum = 0;
    // Valid and invalid frames both use up an id, and a failed push does not give it back, so a
    // stamp is not used for a second frame.
    uint32_t m_nextId = 0;
    // The speed last set on the port, which the model needs to tell a frame's fate.
    int32_t m_speed = 0;
    bool m_paused = false;
    FateModel m_model;
};

const AccountFrame& Feeder::NextFrame()
{
    const AccountFrame& f = m_frames[m_pos];
    m_pos = (m_pos + 1) % m_frames.size();
    return f;
}

void Feeder::ToKeyFrame()
{
    // Needs at least one fixture frame of type 1; without one this loop would not end.
    while (m_frames[m_pos].header.frameType != 1)
        m_pos = (m_pos + 1) % m_frames.size();
}

std::vector<uint8_t> Feeder::Bytes(const AccountFrame& f, uint32_t frameNum, uint32_t id,
                                   uint32_t payloadBytes)
{
    FrameHeader h = f.header;
    h.frameNum = frameNum;
    // The stamp is split into seconds and microseconds: id 1234 gives 1001234 ms, so timeSec 1001
    // and timeUsec 234000.
    h.timeSec = (kStampBase + id) / 1000;
    h.timeUsec = (kStampBase + id) % 1000 * 1000;
    h.dataLen = payloadBytes;
    // A payload longer than the fixture's is padded with the fill byte, and a shorter one is cut
    // by the min below. The header's dataLen agrees with the buffer in both cases.
    std::vector<uint8_t> bytes(sizeof h + payloadBytes, 0x5A);
    std::memcpy(bytes.data(), &h, sizeof h);
    std::memcpy(bytes.data() + sizeof h, f.payload.data(),
                std::min<size_t>(f.payload.size(), payloadBytes));
    return bytes;
}

int32_t Feeder::Hand(const std::vector<uint8_t>& bytes, uint32_t length,
                     const std::function<void()>& before, const std::function<void()>& refused)
{
    StreamFigures& fig = m_w.figures;
    const Clock::time_point start = Clock::now();
    for (;;) {
        // Repeated for each try because the refused callback has withdrawn the frame from the
        // ledger after the last one.
        before();
        const int32_t r = Timed("Tavlo_MP4Play_InputDataEx", Args(kAccountPort, length), kQuick,
                                [&] {
                                    return Tavlo_MP4Play_InputDataEx(kAccountPort, bytes.data(),
                                                                     length);
                                });
        fig.accountPushes.fetch_add(1);
        if (r == 1)
            return 1;
        fig.accountRefused.fetch_add(1);
        refused();
        if (m_paused)
            Pause(0); // a paused port whose queue is full: let it drain
        // Checked only after a refusal, so a frame gets at least one try however slow the machine
        // is.
        if (Clock::now() - start > std::chrono::milliseconds(m_w.watch.ScaledMs({kRefusedMs}))) {
            m_w.findings.Fail("counted port refused a frame for " + std::to_string(kRefusedMs) +
                              " ms with its player running (a frame of " +
                              std::to_string(length) + " bytes; " +
                              std::to_string(Tavlo_MP4Play_GetSourceBufferRemain(kAccountPort)) +
                              " bytes queued, " + std::to_string(g_ledger.Awaited()) +
                              " pictures awaited; the port " +
                              (Tavlo_MP4Play_IsFreePort(kAccountPort) ? "closed" : "open") + ")");
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool Feeder::PushValid(const AccountFrame& f, uint32_t payloadBytes)
{
    // Zero stands for the fixture's own payload size.
    if (payloadBytes == 0)
        payloadBytes = uint32_t(f.payload.size());
    const uint32_t id = m_nextId++;
    const std::vector<uint8_t> bytes = Bytes(f, m_frameNum, id, payloadBytes);
    m_w.figures.accountFrames.fetch_add(1);
    // The fate is known, and the ledger told, before the frame goes in: its picture may
    // come before the input returns.
    const FateModel before = m_model;
    const Fate fate = m_model.Next(m_frameNum, f.header.frameType == 1, payloadBytes, m_speed);
    const uint32_t stamp = kStampBase + id;
    if (Hand(bytes, uint32_t(bytes.size()), [&] { g_ledger.Queued(stamp, fate); },
             [&] { g_ledger.Refused(stamp, fate); }) != 1) {
        // The frame was not queued, so the model goes back to where it stood before Next;
        // otherwise later fates would be predicted from a frame the port never got. m_frameNum is
        // still unchanged at this point.
        m_model = before;
        return false;
    }
    m_w.figures.accountQueued.fetch_add(1);
    ++m_frameNum;
    return true;
}

// A frame the input must not queue: without its start code (taken and dropped: 1),
// or one byte short of its header's length (not taken: 0). Its payload is a key
// frame's, so that a frame queued by mistake would show at the callback.
bool Feeder::PushInvalid()
{
    // Relies on the first fixture frame being a key frame.
    const AccountFrame& key = m_frames[0];
    const uint32_t id = m_nextId++;
    std::vector<uint8_t> bytes = Bytes(key, m_frameNum, id, uint32_t(key.payload.size()));
    m_w.figures.accountFrames.fetch_add(1);
    if (m_rng.Chance(50)) {
        std::memcpy(bytes.data(), &kBrokenMagic, sizeof kBrokenMagic);
        if (Hand(bytes, uint32_t(bytes.size())) != 1)
            return false;
        // The ledger was not told of this frame, and m_frameNum stays, so the next valid frame
        // carries the same number and follows without a gap.
        m_w.figures.accountIgnored.fetch_add(1);
        return true;
    }
    // Handed in once and not through Hand: a refusal is the right answer here, and Hand would
    // repeat it until its time limit.
    const uint32_t length = uint32_t(bytes.size()) - 1;
    const int32_t r = Timed("Tavlo_MP4Play_InputDataEx", Args(kAccountPort, length), kQuick, [&] {
        return Tavlo_MP4Play_InputDataEx(kAccountPort, bytes.data(), length);
    });
    m_w.figures.accountPushes.fetch_add(1);
    Expect(m_w, r == 0, "Tavlo_MP4Play_InputDataEx", Args(kAccountPort, length),
           "a frame whose length is not 36 + dataLen taken");
    m_w.figures.accountMisfit.fetch_add(1);
    return true;
}

bool Feeder::Run(uint32_t frames)
{
    for (uint32_t i = 0; i < frames; ++i)
        if (!PushValid(NextFrame()))
            return false;
    return true;
}

// At least `atLeast` frames, ending with a key frame.
bool Feeder::RunToKeyFrame(uint32_t atLeast)
{
    for (uint32_t i = 0;; ++i) {
        const AccountFrame& f = NextFrame();
        if (!PushValid(f))
            return false;
        // With atLeast 5 and key frames at pushes 1 and 11, this returns after push 11.
        if (i + 1 >= atLeast && f.header.frameType == 1)
            return true;
    }
}

bool Feeder::Drain()
{
    const Clock::time_point end =
        Clock::now() + std::chrono::milliseconds(m_w.watch.ScaledMs({kDrainMs}));
    while (Clock::now() < end) {
        const uint32_t queued = Timed("Tavlo_MP4Play_GetSourceBufferRemain", Args(kAccountPort),
                                      kQuick, [] {
                                          return Tavlo_MP4Play_GetSourceBufferRemain(kAccountPort);
                                      });
        if (queued > kCapacity)
            m_w.findings.Fail("counted port holds " + std::to_string(queued) + " bytes");
        // Both conditions are needed: an empty queue can leave a picture still being decoded, and
        // frames that will show no picture can still be queued when none is awaited.
        if (queued == 0 && g_ledger.Awaited() == 0) {
            // The last frame taken may still be on its way through the play thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_w.findings.Fail("counted port, after " + std::to_string(kDrainMs) +
                      " ms: " + g_ledger.GiveUp());
    return false;
}

void Feeder::SetQueue(uint32_t count)
{
    Timed("Tavlo_MP4Play_SetPlayerBufNumber", Args(kAccountPort, count), kQuick,
          [&] { return Tavlo_MP4Play_SetPlayerBufNumber(kAccountPort, count); });
}

void Feeder::SetSpeed(int32_t speed)
{
    const int32_t r = Timed("Tavlo_MP4Play_SetPlaySpeed", Args(kAccountPort, speed), kQuick,
                            [&] { return Tavlo_MP4Play_SetPlaySpeed(kAccountPort, speed); });
    Expect(m_w, r == 1, "Tavlo_MP4Play_SetPlaySpeed", Args(kAccountPort, speed), "refused");
    m_speed = speed;
}

void Feeder::Pause(int32_t pause)
{
    Timed("Tavlo_MP4Play_Pause", Args(kAccountPort, pause), kQuick,
          [&] { return Tavlo_MP4Play_Pause(kAccountPort, pause); });
    m_paused = pause != 0;
}

bool Feeder::Play()
{
    const int32_t r = Timed("Tavlo_MP4Play_Play", Args(kAccountPort, m_window), kQuick,
                            [&] { return Tavlo_MP4Play_Play(kAccountPort, m_window); });
    // A stop clears the decode-callback mode: set again before any frame comes.
    Timed("Tavlo_MP4Play_SetDecCallBack", Args(kAccountPort, "OnAccountDecoded"), kQuick,
          [] { return Tavlo_MP4Play_SetDecCallBack(kAccountPort, &OnAccountDecoded); });
    // The model starts afresh with the new play thread, before any frame is pushed to it.
    m_model.Restart();
    Expect(m_w, r == 1, "Tavlo_MP4Play_Play", Args(kAccountPort), "refused");
    return r == 1;
}

bool Feeder::Start()
{
    Timed("Tavlo_MP4Play_SetStreamOpenMode", Args(kAccountPort, 1), kQuick,
          [] { return Tavlo_MP4Play_SetStreamOpenMode(kAccountPort, 1); });
    const SysHead head = rec::MakeSysHead(1);
    const int32_t r = Timed("Tavlo_MP4Play_OpenStream", Args(kAccountPort, 28, kCapacity),
                            kQuick, [&] {
                                return Tavlo_MP4Play_OpenStream(
                                    kAccountPort, reinterpret_cast<const uint8_t*>(&head),
                                    sizeof head, kCapacity);
                            });
    Expect(m_w, r == 1, "Tavlo_MP4Play_OpenStream", Args(kAccountPort), "refused");
    return r == 1 && Play();
}

void Feeder::Episode()
{
    // Each episode starts at a key frame, wherever the last one left the position.
    ToKeyFrame();
    bool ok = true;
    switch (m_rng.Below(10)) {
    case 0: // a short queue pushed hard: refusals, each frame handed in again
        SetQueue(m_rng.Below(4));
        ok = Run(20 + m_rng.Below(40));
        SetQueue(kFullQueue);
        break;
    case 1: // paused: the queue fills, then drains on resuming
        SetQueue(2 + m_rng.Below(10));
        Pause(1);
        ok = Run(10 + m_rng.Below(30));
        // Still paused only if no push was refused, since Hand resumes the port at the first
        // refusal.
        if (m_paused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Pause(0);
        }
        SetQueue(kFullQueue);
        break;
    case 2: // a gap in the numbering: skipped up to the next key frame
        ok = Run(1 + m_rng.Below(15));
        // Numbers are left out, not fixture frames: after frame 9 a step of 2 makes the next one
        // 12.
        m_frameNum += 1 + m_rng.Below(3);
        ok = ok && Run(1 + m_rng.Below(25));
        break;
    case 3: // a payload above 1 MiB, taken and then dropped by the taker
        ok = Run(m_rng.Below(10));
        // m_pos does not move, so the same fixture frame is pushed again next with its normal
        // payload.
        ok = ok && PushValid(m_frames[m_pos], kOversize + m_rng.Below(50000));
        ok = ok && Run(m_rng.Below(15));
        break;
    case 4: // frames the input takes and drops
        ok = Run(m_rng.Below(8)) && PushInvalid() && Run(m_rng.Below(12));
        break;
    case 5: // key frames only
        SetSpeed(3 + int32_t(m_rng.Below(2)));
        // Drained before the speed goes back to 0, because the fates of the queued frames were
        // worked out for the faster speed.
        ok = RunToKeyFrame(5 + m_rng.Below(20)) && Drain();
        SetSpeed(0);
        break;
    case 6: // a stop and a new play thread
        // Drained first so that the stop finds no frame whose predicted picture is still to come.
        ok = Drain();
        Timed("Tavlo_MP4Play_Stop", Args(kAccountPort), kJoin,
              [] { return Tavlo_MP4Play_Stop(kAccountPort); });
        ok = ok && Play() && Run(1 + m_rng.Below(20));
        break;
    default:
        ok = Run(1 + m_rng.Below(40));
        break;
    }
    // A failed step has already been reported, so the episode does not wait out another time
    // limit.
    if (ok)
        Drain();
}

// The port is stopped before the callback is cleared and the stream closed, and the drain comes
// first so that the last frames still reach the ledger.
void Feeder::Finish()
{
    Drain();
    Timed("Tavlo_MP4Play_Stop", Args(kAccountPort), kJoin,
          [] { return Tavlo_MP4Play_Stop(kAccountPort); });
    Timed("Tavlo_MP4Play_SetDecCallBack", Args(kAccountPort, "null"), kQuick,
          [] { return Tavlo_MP4Play_SetDecCallBack(kAccountPort, nullptr); });
    Timed("Tavlo_MP4Play_CloseStream", Args(kAccountPort), kQuick,
          [] { return Tavlo_MP4Play_CloseStream(kAccountPort); });
}

} // namespace

FrameLedger& AccountLedger()
{
    return g_ledger;
}

void RunAccountFeeder(World& world, uint64_t seed)
{
    Feeder feeder(world, seed);
    // The stop flag is read only between episodes, so an episode under way runs to its end.
    if (feeder.Start())
        while (!world.stop.load(std::memory_order_acquire))
            feeder.Episode();
    feeder.Finish();

    // Read after Finish, when the last pictures have been waited for.
    const FrameLedger::Counts c = g_ledger.Totals();
    StreamFigures& f = world.figures;
    f.accountDecoded = c.decoded;
    f.accountDroppedOversize = c.droppedOversize;
    f.accountDroppedSkipped = c.droppedSkipped;
    f.accountDroppedSpeed = c.droppedSpeed;
    f.accountLost = c.lost;
    f.accountUnexpected = c.unexpected;
    // The ledger counts a frame before each try and takes it back on refusal, while accountQueued
    // goes up once on acceptance, so the two must agree. Invalid frames are in neither.
    if (c.queued != f.accountQueued.load())
        world.findings.Fail("counted port: the ledger holds " + std::to_string(c.queued) +
                            " frames, the inputs took " + std::to_string(f.accountQueued.load()));
}

} // namespace tavlo::chaos
