// A stop and what comes after it on other client threads: a request left by the stopped
// user never reaches the port's next user, a play started while the stop still waits
// for its threads keeps its mode, and a start during a stop never deadlocks with a run
// whose callback asks for the port.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CallbackHold.h"
#include "PlayTestSupport.h"

using namespace tavlo;
using namespace tavlo::playtest;
using namespace std::chrono_literals;
using tavlo::test::Hold;

namespace {

constexpr uint32_t kFrames = 150; // key frames at 0, 50 and 100

// Runs call on a client thread of its own; Wait gives up after a bound and ends the
// process when the call never returns (a deadlock cannot be undone).
class ClientCall {
public:
    explicit ClientCall(std::function<int32_t()> call)
        : m_thread([this, call = std::move(call)] { m_result = call(); })
    {
    }
    ~ClientCall()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    int32_t Wait(const char* what)
    {
        if (!WaitFor([&] { return m_result.load() != kRunning; }, 10s)) {
            std::fprintf(stderr, "%s never returns: a deadlock\n", what);
            std::_Exit(1);
        }
        m_thread.join();
        return m_result.load();
    }

private:
    static constexpr int32_t kRunning = -1000;
    std::atomic<int32_t> m_result{kRunning};
    std::thread m_thread;
};

std::set<int> DistinctSince(const std::vector<Seen>& seen, size_t mark)
{
    std::set<int> numbers;
    for (size_t i = mark; i < seen.size(); ++i)
        numbers.insert(seen[i].number);
    return numbers;
}

class StopAndStart : public PlayFixture {
protected:
    void OpenNumbered(uint32_t streamKind = 1)
    {
        auto video = H264Source(50);
        OpenFile(Plan(kFrames, streamKind), *video);
    }

    // Plays until the play thread is held in the display callback of picture n.
    void PlayHeldAt(int n)
    {
        watch.onShown = [this, n](const Seen& seen) {
            if (seen.number == n)
                shown.Enter();
        };
        shown.Arm();
        ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
        ASSERT_TRUE(shown.WaitInside());
    }

    // The port's play thread is taken by a stop on another thread.
    bool WaitTaken()
    {
        return WaitFor([&] { return Tavlo_MP4Play_GetCurrentFrameNum(port) == 0; }, 5s);
    }

    // A step back accepted on picture 5, and a stop that ends the thread before the
    // thread serves it.
    void StopWithAStepBackPending()
    {
        OpenNumbered();
        PlayHeldAt(5);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(Tavlo_MP4Play_OneByOneBack(port), 1);
        ClientCall stop([&] { return Tavlo_MP4Play_Stop(port); });
        ASSERT_TRUE(WaitTaken());
        shown.Release();
        ASSERT_EQ(stop.Wait("Stop"), 1);
    }

    // The port plays what its user gives it: many different pictures shown.
    void ExpectPlays(const char* user)
    {
        const size_t mark = watch.ShownCount();
        EXPECT_TRUE(WaitFor([&] { return DistinctSince(watch.Shown(), mark).size() >= 10; }, 10s))
            << user << ": " << DistinctSince(watch.Shown(), mark).size()
            << " different pictures shown";
    }

    Hold shown;
};

// ---- The next user ---------------------------------------------------------------------------

struct NextUser {
    const char* name;
    bool stream;
};

class NextUserOfThePort : public StopAndStart, public ::testing::WithParamInterface<NextUser> {};

// A step back accepted just before a stop that ends the thread before serving it: the
// request goes with the file, and the port's next user plays.
TEST_P(NextUserOfThePort, PlaysAfterAStepBackLeftByTheStoppedUser)
{
    StopWithAStepBackPending();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Tavlo_MP4Play_CloseFile(port), 1);
    watch.onShown = nullptr;

    if (GetParam().stream) {
        OpenStream(1, 1);
        ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
        FeedFrames(0, 40);
    } else {
        OpenNumbered();
        ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    }
    ExpectPlays(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Users, NextUserOfThePort,
                         ::testing::Values(NextUser{"file", false}, NextUser{"stream", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A Stop and a Play of the same open file keep the request: the next thread serves it.
TEST_F(StopAndStart, AStepBackLeftByAStopIsServedByThePlayOfTheSameFile)
{
    StopWithAStepBackPending();
    ASSERT_FALSE(HasFatalFailure());
    watch.onShown = nullptr;
    const size_t mark = watch.ShownCount();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_TRUE(watch.WaitShown(mark + 3, 10s));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(DistinctSince(watch.Shown(), mark), std::set<int>{4}); // served, and paused
}

// ---- A start while a stop waits for its threads ------------------------------------------

std::atomic<Hold*> g_soundHold{nullptr};

// Decode-callback mode: the sound thread is held in its first sound frame once armed.
void TAVLO_CALL HoldSound(int32_t, uint8_t*, int32_t, FrameInfo* info, uint8_t*, uint8_t*)
{
    if (info->type == 101)
        if (Hold* hold = g_soundHold.load())
            hold->Enter();
}

std::atomic<int> g_fastBackEnds{0};
void TAVLO_CALL CountFastBackEnd(int32_t)
{
    ++g_fastBackEnds;
}

// Fast-back play asked while a stop waits for the sound thread: whatever the stop does
// after its joins comes before the new run, which goes back from the end of the file.
TEST_F(StopAndStart, AFastBackDuringAStopKeepsItsMode)
{
    OpenNumbered(3);
    Hold sound;
    g_soundHold = &sound;
    g_fastBackEnds = 0;
    ASSERT_EQ(Tavlo_MP4Play_SetDecCallBack(port, HoldSound), 1);
    sound.Arm();
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    ASSERT_EQ(Tavlo_MP4Play_PlaySound(port), 1);
    ASSERT_TRUE(WaitFor([&] { return Tavlo_MP4Play_GetCurrentFrameNum(port) > 3; }, 10s));
    ASSERT_TRUE(sound.WaitInside());

    ClientCall stop([&] { return Tavlo_MP4Play_Stop(port); });
    ASSERT_TRUE(WaitTaken());
    std::this_thread::sleep_for(100ms); // the play thread has ended; the sound thread is held
    const size_t mark = watch.ShownCount();
    ClientCall fastBack(
        [&] { return Tavlo_MP4Play_FastBack(port, window.Handle(), 0, CountFastBackEnd); });
    std::this_thread::sleep_for(200ms);
    sound.Release();
    EXPECT_EQ(stop.Wait("Stop"), 1);
    EXPECT_EQ(fastBack.Wait("FastBack"), 1);
    g_soundHold = nullptr;

    ASSERT_TRUE(WaitFor([] { return g_fastBackEnds.load() > 0; }, 10s)) << "fast-back never ends";
    const std::vector<int> all = Numbers(watch.Shown());
    EXPECT_EQ(std::vector<int>(all.begin() + long(mark), all.end()), (std::vector<int>{100, 50, 0}));
}

// ---- A start while a stop waits for a run inside a callback ----------------------------

std::atomic<Hold*> g_bufferHold{nullptr};
std::atomic<int> g_bufferCallbacks{0};

// Held once armed, then asks for the port's played time (which looks at its thread).
void TAVLO_CALL AskInSourceBufCallBack(int32_t port, uint32_t, TAVLO_USER, uintptr_t)
{
    Hold* hold = g_bufferHold.load();
    if (hold != nullptr && hold->Enter()) {
        Tavlo_MP4Play_GetPlayedTime(uint32_t(port));
        ++g_bufferCallbacks;
    }
}

// The play thread waits for a stream frame in a forward step, holding the current frame,
// and its source-buffer callback asks for the played time; a stop joins that run and a
// play on a third thread prepares the next one. All three return.
TEST_F(StopAndStart, APlayDuringAStopOfARunInsideACallbackDoesNotDeadlock)
{
    auto video = H264Source(10);
    recording = WriteRecordingFile(Plan(60), *video, file);
    OpenStream(1, 1);
    Hold buffer;
    g_bufferCallbacks = 0;
    ASSERT_EQ(Tavlo_MP4Play_SetSourceBufCallBack(port, 2000000, AskInSourceBufCallBack, 0, 0), 1);
    ASSERT_EQ(Tavlo_MP4Play_Play(port, window.Handle()), 1);
    FeedFrames(0, 8);
    ASSERT_TRUE(watch.WaitShown(6, 10s));
    ASSERT_EQ(Tavlo_MP4Play_Pause(port, 1), 1);
    // The pause seen, and a wait for a stream frame under way then (500 ms) over.
    std::this_thread::sleep_for(1s);
    g_bufferHold = &buffer;
    buffer.Arm();
    ASSERT_EQ(Tavlo_MP4Play_ResetSourceBufFlag(port), 1);
    ASSERT_EQ(Tavlo_MP4Play_OneByOne(port), 1);
    ASSERT_TRUE(buffer.WaitInside()); // after the forward step's 500 ms wait

    // The queries of the port wait for the stream buffer, which the callback holds.
    ClientCall stop([&] { return Tavlo_MP4Play_Stop(port); });
    std::this_thread::sleep_for(200ms); // the stop takes the run and waits for it
    ClientCall play([&] { return Tavlo_MP4Play_Play(port, window.Handle()); });
    std::this_thread::sleep_for(200ms); // the play prepares its run
    buffer.Release();
    EXPECT_EQ(stop.Wait("Stop"), 1);
    EXPECT_EQ(play.Wait("Play"), 1);
    g_bufferHold = nullptr;
    EXPECT_EQ(g_bufferCallbacks.load(), 1);
    // The play's run goes on.
    const size_t mark = watch.ShownCount();
    FeedFrames(8, 30);
    EXPECT_TRUE(watch.WaitShown(mark + 5, 10s));
}

} // namespace
