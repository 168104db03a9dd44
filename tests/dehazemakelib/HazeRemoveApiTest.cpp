// The defog C interface beyond the handle-frame cases that all three libraries share:
// its Stop, the slot lock, refused pictures and their log lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "DefogLibrary.h"
#include "HazeRemoveApi.h"
#include "HazeRemoveManager.h"
#include "HazeTestSupport.h"
#include "LibraryTest.h"

using namespace haze_test;
using mivo_haze_remove::CApiSingleton;

namespace {

// Calls the defog library through its C functions and checks result codes, issued handles and
// exact log output. The usual path is Init, StartOne for a handle, then pictures or level changes
// on that handle, which pass through a manager to an engine. The lock test also reaches into the
// manager behind the C functions to hold a slot itself. Tests with threads keep their flags in
// shared pointers and wait with a deadline, so a blocked library call ends in a failure instead of
// a hang.
class HazeApiTest : public frame_test::LibraryTest<frame_test::Defog> {};

// --- Handles ---------------------------------------------------------------

// The defog library alone has Stop: a stopped handle is not ready and is the next
// one issued.
TEST_F(HazeApiTest, AStoppedHandleIsNotReadyAndIsIssuedAgain)
{
    ASSERT_EQ(MIVO_HazeRemove_Init(), ENH_OK);
    // A fresh library issues 0 to 7 in order; this fixes the numbers that the rest of the test
    // relies on.
    for (EngineHandle expected = 0; expected < 8; ++expected)
        ASSERT_EQ(StartOne(), expected);
    Picture pic(32, 16);
    pic.FillNoise(3);
    // Writes the result into the source picture's own buffer. The strides are 32 for luma and 16
    // for chroma, the exact row lengths.
    auto frame = [&](EngineHandle h) {
        return MIVO_HazeRemove_Yuv420(h, pic.y(), pic.u(), pic.v(), pic.data(), 32, 16, 32, 16);
    };
    // The handle takes pictures and levels before the stop, so the refusals afterwards can only
    // come from the stop.
    EXPECT_EQ(frame(5), ENH_OK);
    EXPECT_EQ(MIVO_HazeRemove_SetDefogLevel(5, 2), ENH_OK);
    EXPECT_EQ(frame(5), ENH_OK);
    EXPECT_EQ(MIVO_HazeRemove_Stop(5), ENH_OK);
    const std::string log = Captured([&] {
        EXPECT_EQ(frame(5), ENH_ERR_NOT_READY);
        EXPECT_EQ(MIVO_HazeRemove_SetDefogLevel(5, 2), ENH_ERR_NOT_READY);
    });
    // Two refused calls give two lines each, the manager's before that of the C function that
    // called it.
    ExpectLines(log,
                {PlainLine("EngineMngr.h", "mivo_haze_remove::CHazeRemoveMngr::HazeRemoveYuv420"),
                 PlainLine("EnhanceApi.h", "MIVO_HazeRemove_Yuv420"),
                 PlainLine("EngineMngr.h", "mivo_haze_remove::CHazeRemoveMngr::SetDefogLevel"),
                 PlainLine("EnhanceApi.h", "MIVO_HazeRemove_SetDefogLevel")});
    EXPECT_EQ(StartOne(), 5);
    // With 5 in use again, the next number is 8, the first one not issued so far.
    EXPECT_EQ(StartOne(), 8);
}

// --- Locks -----------------------------------------------------------------

// A level change waits while the handle's slot is held, as it is for the whole
// of a picture in progress, and goes through once the slot is free.
TEST_F(HazeApiTest, LevelChangeWaitsForTheCallInProgress)
{
    ASSERT_EQ(MIVO_HazeRemove_Init(), ENH_OK);
    const EngineHandle h = StartOne();
    // The mutex of this handle's own slot, taken from the singleton that the C functions also use;
    // locking another slot would hold nothing up.
    auto& slot = CApiSingleton::GetInstance().GetMngr().SlotMutex(h);

    // Shared with the client thread, which outlives the test if the change never returns.
    const auto done = std::make_shared<std::atomic<bool>>(false);
    const auto result = std::make_shared<std::atomic<EnhanceResult>>(-1);
    std::thread client;
    {
        // Locked before the client starts, so the client cannot get in first. The end of this
        // block releases it.
        mivo_haze_remove::CAutoMutex inProgress(&slot);
        // Captures by value, so the thread has its own hold on the flags and refers to nothing on
        // the test's stack.
        client = std::thread([h, done, result] {
            *result = MIVO_HazeRemove_SetDefogLevel(h, 2);
            *done = true;
        });
        // Leaves the client ample time to finish if the slot did not hold it back.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(done->load());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls instead of joining at once, because join has no time limit and would hang on a change
    // that never returns.
    while (!*done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!*done) {
        // Destroying a thread that is still joinable ends the whole program, so it is detached
        // before FAIL leaves the test.
        client.detach();
        FAIL() << "the level change did not return within 10 s of the slot's release";
    }
    client.join();
    // The client stores the result before it sets done, so the value read here is the call's own.
    EXPECT_EQ(result->load(), ENH_OK);
}

// Pictures and level changes on one handle from two threads, and pictures on a
// second handle beside them, all succeed.
TEST_F(HazeApiTest, PicturesAndLevelChangesFromTwoThreads)
{
    ASSERT_EQ(MIVO_HazeRemove_Init(), ENH_OK);
    const EngineHandle a = StartOne();
    const EngineHandle b = StartOne();
    // Shared with the threads, which outlive the test if they do not end in time.
    struct Shared {
        std::atomic<bool> stop{false};
        // The threads only count their failures; the test thread makes the one assertion at the
        // end.
        std::atomic<int> failures{0};
    };
    const auto shared = std::make_shared<Shared>();
    // Takes the promise by value because a promise can only be moved; each thread owns the one it
    // fulfils.
    auto pictures = [shared](EngineHandle h, uint32_t seed, std::promise<void> finished) {
        Picture pic(352, 288);
        pic.FillNoise(seed);
        // A separate output keeps the noise unchanged, so all 40 rounds work on the same input.
        Picture out(352, 288);
        for (int i = 0; i < 40; ++i)
            if (MIVO_HazeRemove_Yuv420(h, pic.y(), pic.u(), pic.v(), out.data(), 352, 288, 352,
                                       176) != ENH_OK)
                ++shared->failures;
        // Set once the last picture is done, failed calls included, so the wait measures
        // completion and not success.
        finished.set_value();
    };
    std::thread levels([shared, a] {
        // Cycles through levels 0, 1 and 2 without a pause until told to stop, so changes keep
        // meeting pictures on the same handle.
        for (int level = 0; !shared->stop; level = (level + 1) % 3)
            if (MIVO_HazeRemove_SetDefogLevel(a, level) != ENH_OK)
                ++shared->failures;
    });
    std::promise<void> firstDone, secondDone;
    // The futures must be fetched before the promises are moved into the threads, as a moved-from
    // promise has no state left.
    std::future<void> first = firstDone.get_future(), second = secondDone.get_future();
    std::thread firstThread(pictures, a, 11, std::move(firstDone));
    std::thread secondThread(pictures, b, 12, std::move(secondDone));
    // One point in time for both waits, so together they take 60 seconds at most, not 60 each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const bool inTime = first.wait_until(deadline) == std::future_status::ready &&
                        second.wait_until(deadline) == std::future_status::ready;
    // Has to come before the join of the level thread, which would otherwise loop for ever, and it
    // also ends that thread when the test gives up.
    shared->stop = true;
    if (!inTime) {
        firstThread.detach();
        secondThread.detach();
        levels.detach();
        FAIL() << "the pictures did not end within 60 s";
    }
    firstThread.join();
    secondThread.join();
    levels.join();
    EXPECT_EQ(shared->failures.load(), 0);
}

// --- Log lines -------------------------------------------------------------

struct RefusedFrameCase {
    const char* name;
    // Each flag replaces one pointer with null in the call; the buffers themselves exist in every
    // case.
    bool nullOut, nullY, nullU;
    // Passed to the call as they are, while the real buffers stay at 64 by 32, so a case can claim
    // a size or stride that does not fit.
    int width, height, yStride, uvStride;
    uint8_t luma; // the picture's flat luma (with neutral chroma)
    // The engine function expected to refuse the picture; its line comes first in the log, with
    // stepFile as the file named there.
    const char* failingStep;
    const char* stepFile;
};

// GoogleTest finds this by argument type and shows the case name in its messages instead of the
// struct's raw bytes.
void PrintTo(const RefusedFrameCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds parameters to the existing fixture; WithParamInterface is used because the base is already
// a test class.
class HazeRefusedFrameTest : public HazeApiTest,
                             public testing::WithParamInterface<RefusedFrameCase> {};

TEST_P(HazeRefusedFrameTest, WritesOneLinePerFunctionAndLeavesOutUntouched)
{
    const auto& c = GetParam();
    ASSERT_EQ(MIVO_HazeRemove_Init(), ENH_OK);
    const EngineHandle h = StartOne();
    Picture in(64, 32);
    in.FillFlat(c.luma, 128, 128);
    Picture out(64, 32, 64, 32, 0x5A);
    // A copy of the whole buffer, so a single byte written before the refusal would show.
    const auto before = out.bytes;

    // Starts as success, so the expected error can only come from the call.
    EnhanceResult r = ENH_OK;
    const std::string log = Captured([&] {
        r = MIVO_HazeRemove_Yuv420(h, c.nullY ? nullptr : in.y(), c.nullU ? nullptr : in.u(),
                                   in.v(), c.nullOut ? nullptr : out.data(), c.width, c.height,
                                   c.yStride, c.uvStride);
    });
    EXPECT_EQ(r, ENH_ERR_PARAM);
    EXPECT_EQ(out.bytes, before);
    // The lines run from the innermost function outwards: failing step, engine entry, manager, C
    // function.
    ExpectLines(log, {
                         PlainLine(c.stepFile, std::string("mivo_haze_remove::HazeRemoveEngine::") +
                                                   c.failingStep),
                         PlainLine("HazeRemoveEngine.cpp",
                                   "mivo_haze_remove::HazeRemoveEngine::hazeRemoveYuv420"),
                         PlainLine("EngineMngr.h",
                                   "mivo_haze_remove::CHazeRemoveMngr::HazeRemoveYuv420"),
                         PlainLine("EnhanceApi.h", "MIVO_HazeRemove_Yuv420"),
                     });
}

// The first nine cases fail on their arguments in initYuv420: a width of 64 needs a luma stride of
// 64 and a chroma stride of 32, so 63 and 31 are one short. The last two pass that step and fail
// in restorationYuv because of the picture itself, all black or one pixel wide. Both groups return
// the same error code.
INSTANTIATE_TEST_SUITE_P(
    Frames, HazeRefusedFrameTest,
    testing::Values(
        RefusedFrameCase{"NullOut", true, false, false, 64, 32, 64, 32, 90, "initYuv420",
                         "HazeRemoveEngine.cpp"},
        RefusedFrameCase{"NullY", false, true, false, 64, 32, 64, 32, 90, "initYuv420",
                         "HazeRemoveEngine.cpp"},
        RefusedFrameCase{"NullU", false, false, true, 64, 32, 64, 32, 90, "initYuv420",
                         "HazeRemoveEngine.cpp"},
        RefusedFrameCase{"NegativeWidth", false, false, false, -2, 32, 64, 32, 90,
                         "initYuv420", "HazeRemoveEngine.cpp"},
        RefusedFrameCase{"NegativeHeight", false, false, false, 64, -1, 64, 32, 90,
                         "initYuv420", "HazeRemoveEngine.cpp"},
        RefusedFrameCase{"NegativeYStride", false, false, false, 64, 32, -64, 32, 90,
                         "initYuv420", "HazeRemoveEngine.cpp"},
        RefusedFrameCase{"NegativeUvStride", false, false, false, 64, 32, 64, -32, 90,
                         "initYuv420", "HazeRemoveEngine.cpp"},
        RefusedFrameCase{"YStrideShorterThanRow", false, false, false, 64, 32, 63, 32, 90,
                         "initYuv420", "HazeRemoveEngine.cpp"},
        RefusedFrameCase{"UvStrideShorterThanRow", false, false, false, 64, 32, 64, 31, 90,
                         "initYuv420", "HazeRemoveEngine.cpp"},
        RefusedFrameCase{"BlackPicture", false, false, false, 64, 32, 64, 32, 0,
                         "restorationYuv", "HazeRemoveEngine.cpp"},
        RefusedFrameCase{"SmallerThanOneBlock", false, false, false, 1, 32, 64, 32, 90,
                         "restorationYuv", "HazeRemoveEngine.cpp"}),
    [](const auto& info) { return std::string(info.param.name); });

// No handle is started here, so slot 9 has no mutex. Waiting and releasing each warn with a detail
// line, yet the stop carries on and returns success; no line from the C function itself is
// expected.
TEST_F(HazeApiTest, StopOfAFreeHandleWarnsAboutItsMutex)
{
    ASSERT_EQ(MIVO_HazeRemove_Init(), ENH_OK);
    EnhanceResult r = ENH_ERR_SYSTEM;
    const std::string log = Captured([&] { r = MIVO_HazeRemove_Stop(9); });
    EXPECT_EQ(r, ENH_OK);
    ExpectLines(log, {
                         WarnLine("Mutex.h", "mivo_haze_remove::CMutex::Wait"),
                         Detail("mutex not create"),
                         WarnLine("Mutex.h", "mivo_haze_remove::CMutex::Release"),
                         Detail("mutex not create"),
                         PlainLine("Mutex.h", "mivo_haze_remove::CMutex::Close"),
                         PlainLine("EngineMngr.h", "mivo_haze_remove::CHazeRemoveMngr::Stop"),
                     });
}

} // namespace
