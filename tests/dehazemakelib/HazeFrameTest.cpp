// The frame's mutex and handle dispatcher as the defog library instantiates them.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "HazeRemoveLib.h"
#include "HazeTestSupport.h"

using namespace haze_test;
using mivo_haze_remove::CAutoMutex;
using mivo_haze_remove::CIdDispather;
using mivo_haze_remove::CMutex;

namespace {

// Walks one mutex through its states: not created, created, held, released, closed and created
// again. Each refusal is checked by its result and by the exact lines it logs.
TEST(HazeMutexTest, CreateCloseCycleAndItsRefusals)
{
    CMutex m;
    std::string log = Captured([&] {
        EXPECT_EQ(m.Release(), ENH_ERR_NOT_READY);
        EXPECT_NE(m.Close(), ENH_OK);
    });
    // Release on a mutex not yet created warns and gives the reason, while Close writes a plain
    // line without a detail.
    ExpectLines(log, {WarnLine("Mutex.h", "mivo_haze_remove::CMutex::Release"),
                      Detail("mutex not create"),
                      PlainLine("Mutex.h", "mivo_haze_remove::CMutex::Close")});

    ASSERT_EQ(m.Create(), ENH_OK);
    // A second Create is refused but leaves the first mutex in place, as the Wait after it shows.
    log = Captured([&] { EXPECT_EQ(m.Create(), ENH_ERR_ALREADY); });
    ExpectLines(log, {PlainLine("Mutex.h", "mivo_haze_remove::CMutex::Create")});

    EXPECT_EQ(m.Wait(), ENH_OK);
    EXPECT_EQ(m.Release(), ENH_OK);
    // Releasing a mutex this thread does not hold fails as a system error.
    log = Captured([&] { EXPECT_EQ(m.Release(), ENH_ERR_SYSTEM); });
    ExpectLines(log, {PlainLine("Mutex.h", "mivo_haze_remove::CMutex::Release")});

    EXPECT_EQ(m.Close(), ENH_OK);
    EXPECT_FALSE(m.IsCreated());
    // Close brings the object back to its first state, so it can be created again.
    EXPECT_EQ(m.Create(), ENH_OK);
    EXPECT_EQ(m.Close(), ENH_OK);
}

// A holder whose mutex is closed under it gives it back on release, so the
// next Create finds it free.
TEST(HazeMutexTest, CloseWhileHeldLeavesTheMutexUsable)
{
    // Shared with the other thread, which may outlive the test if the mutex stays held.
    const auto m = std::make_shared<CMutex>();
    ASSERT_EQ(m->Create(), ENH_OK);
    // The scope lock ends inside the captured call, after Close. Its Release therefore finds no
    // mutex and logs the warning expected below.
    std::string log = Captured([&] {
        CAutoMutex lock(m.get());
        EXPECT_EQ(m->Close(), ENH_OK);
    });
    ExpectLines(log, {WarnLine("Mutex.h", "mivo_haze_remove::CMutex::Release"),
                      Detail("mutex not create")});
    ASSERT_EQ(m->Create(), ENH_OK);
    const auto locked = std::make_shared<std::promise<void>>();
    std::future<void> lockedInTime = locked->get_future();
    // The thread holds its own references to the mutex and the promise, so both stay alive if it
    // is detached.
    std::thread other([m, locked] {
        CAutoMutex lock(m.get());
        locked->set_value();
    });
    // A plain join would hang if the mutex were still held. The thread is detached before FAIL
    // returns, because destroying a joinable thread ends the process.
    if (lockedInTime.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        other.detach();
        FAIL() << "another thread could not take the mutex within 10 s";
    }
    other.join();
    EXPECT_EQ(m->Close(), ENH_OK);
}

TEST(HazeMutexTest, ScopeLockOfNothingOnlyLogs)
{
    // The one line comes from the constructor. The destructor has nothing to release and adds
    // none.
    const std::string log = Captured([] { CAutoMutex lock(nullptr); });
    ExpectLines(log, {PlainLine("Mutex.h", "mivo_haze_remove::CAutoMutex::CAutoMutex")});
}

TEST(HazeDispatherTest, IssuesLowestFreeIdsAndFreesThem)
{
    CIdDispather d;
    ASSERT_EQ(d.Init(4), ENH_OK);
    EngineHandle id = -1;
    // With true the handle is reserved: it is taken, so the next call gives 1, but it does not
    // count as busy.
    ASSERT_EQ(d.CreateHandle(&id, true), ENH_OK);
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(d.IsHandleBusy(0)); // reserved is not busy
    for (EngineHandle expected : {1, 2, 3}) {
        ASSERT_EQ(d.CreateHandle(&id, false), ENH_OK);
        EXPECT_EQ(id, expected);
        EXPECT_TRUE(d.IsHandleBusy(id));
    }
    // 99 is a marker: a call that finds the table of four full must leave the caller's variable
    // alone.
    id = 99;
    std::string log = Captured([&] { EXPECT_EQ(d.CreateHandle(&id, false), ENH_ERR_NO_HANDLE); });
    EXPECT_EQ(id, 99);
    ExpectLines(log, {PlainLine("Handledispather.h",
                                "mivo_haze_remove::CIdDispather::CreateHandle")});

    // A handle freed in the middle is the one given out next.
    EXPECT_EQ(d.DestroyHandle(2), ENH_OK);
    EXPECT_FALSE(d.IsHandleBusy(2));
    ASSERT_EQ(d.CreateHandle(&id, false), ENH_OK);
    EXPECT_EQ(id, 2);

    log = Captured([&] {
        // For a table of four, 4 is the first number past the end. IsHandleBusy has no error
        // result, so for a bad handle it logs and answers false.
        EXPECT_EQ(d.DestroyHandle(4), ENH_ERR_SYSTEM);
        EXPECT_FALSE(d.IsHandleBusy(-1));
    });
    ExpectLines(log,
                {PlainLine("Handledispather.h", "mivo_haze_remove::CIdDispather::DestroyHandle"),
                 PlainLine("Handledispather.h", "mivo_haze_remove::CIdDispather::IsHandleBusy")});

    // Handles are still taken here. UnInit accepts that, and after the next Init handle 1 is free.
    EXPECT_EQ(d.UnInit(), ENH_OK);
    ASSERT_EQ(d.Init(4), ENH_OK);
    EXPECT_FALSE(d.IsHandleBusy(1));
    EXPECT_EQ(d.UnInit(), ENH_OK);
}

TEST(HazeDispatherTest, InitCapsTheCountAndRefusesASecondMutex)
{
    CIdDispather d;
    // A count over 1000 is not an error: Init warns, goes on with 1000, and the handles run from 0
    // to 999.
    std::string log = Captured([&] { EXPECT_EQ(d.Init(1001), ENH_OK); });
    ExpectLines(log, {WarnLine("Handledispather.h", "mivo_haze_remove::CIdDispather::Init"),
                      Detail("max_handle_cnt exceed max count, count = 1001")});
    EngineHandle id = -1;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(d.CreateHandle(&id, false), ENH_OK);
    EXPECT_EQ(id, 999);
    Captured([&] { EXPECT_EQ(d.CreateHandle(&id, false), ENH_ERR_NO_HANDLE); });

    // A second Init fails on the mutex that already exists. The lines run from the inner call
    // outwards, and UnInit still works afterwards.
    log = Captured([&] { EXPECT_EQ(d.Init(10), ENH_ERR_SYSTEM); });
    ExpectLines(log, {PlainLine("Mutex.h", "mivo_haze_remove::CMutex::Create"),
                      InfoLine("Handledispather.h", "mivo_haze_remove::CIdDispather::Init"),
                      Detail("CreateMutex failed ")});
    EXPECT_EQ(d.UnInit(), ENH_OK);
}

} // namespace
