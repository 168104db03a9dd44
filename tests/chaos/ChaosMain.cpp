// The chaos client: 8 threads call random exports with random and hostile arguments on
// random ports for a while, one more feeds a stream port whose frames are counted
// exactly, and 4 users hand a few ports from one to the next, each new user's file or
// stream checked to play; every call is timed against its bound. Prints the seed first (a run is
// replayed with the same seed) and the figures at the end.
//
//   tavlo_chaos [--seconds N] [--seed S] [--threads T]
//   TAVLO_CHAOS_SECONDS, TAVLO_CHAOS_SEED: the same, when the flags are not given.
//   TAVLO_CHAOS_BOUND_SCALE: multiplies every call's bound (slow machines).
//
// Exit status: 0 passed, 1 a fault was found, 77 skipped (no encoder for the fixtures).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AccountFeeder.h"
#include "Actions.h"
#include "Callbacks.h"
#include "ChaosWorld.h"
#include "Fixtures.h"
#include "HandOver.h"
#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"

#ifndef TAVLO_CHAOS_BOUND_SCALE
// A build may define its own scale; the environment's scale multiplies this one instead of
// replacing it.
#define TAVLO_CHAOS_BOUND_SCALE 1
#endif

namespace tavlo::chaos {

namespace {

constexpr int kSkipped = 77;
// More users than ports handed over: a port freed is soon taken by another thread.
constexpr uint32_t kHandOverUsers = 4;
// Added on top of the scaled bound when the run ends, and not scaled itself.
constexpr int64_t kEndGraceMs = 30000;

struct Options {
    double seconds = 60;
    uint64_t seed = 0;
    uint32_t threads = 8;
    double boundScale = TAVLO_CHAOS_BOUND_SCALE;
};

// Reads the flags first, then the environment for what they left open, so a flag wins over its
// variable. False means that a message has been printed and nothing should run.
bool Parse(int argc, char** argv, Options& o)
{
    bool haveSeconds = false, haveSeed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Each flag takes a value, and this is tested before the name is looked at: an unknown
        // flag in last place is told that it wants a value.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "chaos: %s wants a value\n", flag.c_str());
            return false;
        }
        const char* value = argv[++i];
        if (flag == "--seconds") {
            o.seconds = std::strtod(value, nullptr);
            haveSeconds = true;
        } else if (flag == "--seed") {
            // Base 0 takes decimal, 0x hexadecimal and octal with a leading 0, so "010" is seed 8.
            o.seed = std::strtoull(value, nullptr, 0);
            haveSeed = true;
        } else if (flag == "--threads") {
            o.threads = uint32_t(std::strtoul(value, nullptr, 0));
        } else {
            std::fprintf(stderr, "usage: tavlo_chaos [--seconds N] [--seed S] [--threads T]\n");
            return false;
        }
    }
    if (const char* s = std::getenv("TAVLO_CHAOS_SECONDS"); s && !haveSeconds)
        o.seconds = std::strtod(s, nullptr);
    if (const char* s = std::getenv("TAVLO_CHAOS_SEED"); s && !haveSeed) {
        o.seed = std::strtoull(s, nullptr, 0);
        haveSeed = true;
    }
    // The flag decides, not the value, so a given seed of 0 is kept. Otherwise two 32-bit draws
    // fill the high and the low half.
    if (!haveSeed)
        o.seed = (uint64_t(std::random_device{}()) << 32) ^ uint64_t(std::random_device{}());
    if (const char* s = std::getenv("TAVLO_CHAOS_BOUND_SCALE"))
        o.boundScale *= std::strtod(s, nullptr);
    // Text that is no number reads as 0, so a scale of "abc" ends here; the negated comparison
    // also catches NaN. Zero threads would leave Cleanup's port loop without a step. Zero seconds
    // is allowed: the threads start and are told to stop at once.
    if (o.threads == 0 || o.seconds < 0 || !(o.boundScale > 0)) {
        std::fprintf(stderr, "chaos: bad options\n");
        return false;
    }
    return true;
}

// Threads that end tell this, so that the end of the run can wait with a limit.
class Finished {
public:
    // Called as the last act of a client thread, once per thread, since WaitAll compares the count
    // with the number of threads.
    void One()
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_cv.notify_all();
    }
    // Threads that ended before the wait began are counted too, because the predicate is tested
    // before sleeping. False means that the time ran out with fewer than n ended.
    bool WaitAll(size_t n, int64_t ms)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_count >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    size_t m_count = 0;
};

// One port back to rest: its threads ended, its file and stream closed, its callbacks
// and enhancements off.
void CleanupPort(World& w, uint32_t p)
{
    {
        // Stop comes first, so that the port's threads are gone before its file, stream and
        // callbacks are taken away. Results are not looked at here; Cleanup checks afterwards that
        // the port is free.
        Call(w, "Tavlo_MP4Play_Stop", Args(p), kJoin, [p] { return Tavlo_MP4Play_Stop(p); });
        Call(w, "Tavlo_MP4Play_CloseFile", Args(p), kJoin,
             [p] { return Tavlo_MP4Play_CloseFile(p); });
        Call(w, "Tavlo_MP4Play_CloseStream", Args(p), kQuick,
             [p] { return Tavlo_MP4Play_CloseStream(p); });
        Call(w, "Tavlo_MP4Play_SetDecCallBack", Args(p, "null"), kQuick,
             [p] { return Tavlo_MP4Play_SetDecCallBack(p, nullptr); });
        Call(w, "Tavlo_MP4Play_SetDecCallBackEx", Args(p, "null"), kQuick,
             [p] { return Tavlo_MP4Play_SetDecCallBackEx(p, nullptr); });
        Call(w, "Tavlo_MP4Play_SetDisplayCallBack", Args(p, "null"), kQuick,
             [p] { return Tavlo_MP4Play_SetDisplayCallBack(p, nullptr); });
        Call(w, "Tavlo_MP4Play_RigisterDrawFun", Args(p, "null"), kQuick,
             [p] { return Tavlo_MP4Play_RigisterDrawFun(p, nullptr, 0); });
        Call(w, "Tavlo_MP4Play_RigisterDrawFunEx", Args(p, "null"), kQuick,
             [p] { return Tavlo_MP4Play_RigisterDrawFunEx(p, nullptr, 0); });
        Call(w, "Tavlo_MP4Play_SetSourceBufCallBack", Args(p, "null"), kQuick,
             [p] { return Tavlo_MP4Play_SetSourceBufCallBack(p, 0, nullptr, 0, 0); });
        // These get the longer library bound because stopping an enhancement may wait for its
        // engine to finish a picture.
        Call(w, "Tavlo_MP4Play_StoptDefog", Args(p), kLibraryCall,
             [p] { return Tavlo_MP4Play_StoptDefog(p); });
        Call(w, "Tavlo_MP4Play_StopVideoStab", Args(p), kLibraryCall,
             [p] { return Tavlo_MP4Play_StopVideoStab(p); });
        Call(w, "Tavlo_MP4Play_StopHDReady", Args(p), kLibraryCall,
             [p] { return Tavlo_MP4Play_StopHDReady(p); });
        SetBehaviour(p, 0);
    }
}

// Everything the run took is given back: threads ended, files and streams closed,
// callbacks off, display objects and sound buffers released. The ports are shared out
// among the client threads.
void Cleanup(World& w, uint32_t threads)
{
    // Cleaner t takes ports t, t + threads, t + 2 * threads and so on: with 8 threads, cleaner 3
    // has 3, 11, 19. No port is visited twice or left out, and with more threads than ports the
    // surplus cleaners do nothing.
    std::vector<std::thread> cleaners;
    for (uint32_t t = 0; t < threads; ++t)
        cleaners.emplace_back([&w, t, threads] {
            for (uint32_t p = t; p < TAVLO_PORT_COUNT; p += threads)
                CleanupPort(w, p);
        });
    // The sound and display objects are shared by the ports, so they are released only when no
    // cleaner is working on a port any more.
    for (std::thread& c : cleaners)
        c.join();
    CleanupSound(w);
    Call(w, "Tavlo_MP4Play_RealeseDDraw", Args(), kEveryPort,
         [] { return Tavlo_MP4Play_RealeseDDraw(); });
    // Checked only after all the closing is done. The call is made directly, not through Call, so
    // it is neither timed nor counted in the figures.
    for (uint32_t p = 0; p < TAVLO_PORT_COUNT; ++p)
        Expect(w, Tavlo_MP4Play_IsFreePort(p) == 1, "Tavlo_MP4Play_IsFreePort", Args(p),
               "still open after its file and stream were closed");
}

// Besides printing, this can add a finding, so it must run before the findings are counted. As it
// runs after Cleanup, the call figures include the calls that Cleanup timed.
void PrintFigures(World& w, const Options& o, double seconds)
{
    std::printf("chaos: %u threads and the counted port for %.1f s, seed %" PRIu64 "\n",
                o.threads, seconds, o.seed);
    std::printf("chaos: %" PRIu64 " calls; per export (calls, longest):\n", w.watch.TotalCalls());
    for (const auto& [name, f] : w.watch.PerExport())
        std::printf("  %-40s %10" PRIu64 " %10.1f ms\n", name.c_str(), f.calls,
                    double(f.longestUs) / 1000.0);
    int64_t longestUs = 0;
    const std::string longest = w.watch.LongestCall(&longestUs);
    std::printf("chaos: longest call: %s, %.1f ms\n", longest.c_str(), double(longestUs) / 1000.0);
    const StreamFigures& f = w.figures;
    std::printf("chaos: hostile streams: runs taken %" PRIu64 ", refused %" PRIu64
                "; whole frames taken %" PRIu64 ", refused %" PRIu64
                "; pictures called back %" PRIu64 ", sound blocks called back %" PRIu64 "\n",
                f.runsTaken.load(), f.runsRefused.load(), f.framesTaken.load(),
                f.framesRefused.load(), f.picturesCalledBack.load(), f.soundCalledBack.load());
    // The three reasons for which a queued frame may rightly not be decoded; lost frames are kept
    // apart.
    const uint64_t dropped = f.accountDroppedOversize + f.accountDroppedSkipped +
                             f.accountDroppedSpeed;
    std::printf("chaos: counted port: %" PRIu64 " frames pushed in %" PRIu64
                " calls: %" PRIu64 " queued, %" PRIu64 " refusals (handed in again), %" PRIu64
                " ignored (no start code), %" PRIu64 " not taken (length not 36 + dataLen)\n",
                f.accountFrames.load(), f.accountPushes.load(), f.accountQueued.load(),
                f.accountRefused.load(), f.accountIgnored.load(), f.accountMisfit.load());
    std::printf("chaos: counted port: of the queued, %" PRIu64 " decoded, %" PRIu64
                " dropped (%" PRIu64 " above 1 MiB, %" PRIu64 " not following, %" PRIu64
                " non-key at speed 3+), %" PRIu64 " lost, %" PRIu64 " unexpected\n",
                f.accountDecoded.load(), dropped, f.accountDroppedOversize.load(),
                f.accountDroppedSkipped.load(), f.accountDroppedSpeed.load(),
                f.accountLost.load(), f.accountUnexpected.load());
    // Every queued frame must end in one of the totals: 1000 queued balance with 950 decoded, 40
    // dropped and 10 lost, while 945 decoded would leave 5 unexplained and fail the run.
    if (f.accountQueued != f.accountDecoded + dropped + f.accountLost)
        w.findings.Fail("counted port: " + std::to_string(f.accountQueued.load()) +
                        " queued but " + std::to_string(f.accountDecoded + dropped) +
                        " decoded or dropped");
}

// Builds the world and fixtures, starts the client threads, lets them run for the time asked, then
// stops, joins, cleans up and judges. The order at the end matters: cleaning needs the clients
// gone, and the count of faults needs the checks made while cleaning and printing.
int Run(const Options& o)
{
    // No sound device opens; the output still runs by the clock.
    TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_NULL);
    // Declared before the world that refers to it, so it is destroyed after it.
    Findings findings;
    World world(o.boundScale, findings);
    SetTheWorld(&world);
    std::string why;
    // Fixtures may fail halfway, so what was made is removed on this path too.
    if (!MakeFixtures(world.fixtures, &why)) {
        std::printf("chaos: skipped: %s\n", why.c_str());
        RemoveFixtures(world.fixtures);
        return kSkipped;
    }
    std::printf("chaos: seed %" PRIu64 " (TAVLO_CHAOS_SEED=%" PRIu64 " or --seed %" PRIu64
                " replays each thread's calls)\n",
                o.seed, o.seed, o.seed);
    // Flushed now, so that the seed is not lost in the buffer if the run crashes.
    std::fflush(stdout);

    const std::vector<ActionRow> rows = AllActions();
    // Seeds are numbered by thread: with 8 workers they take 0 to 7, the feeder 8 and the
    // hand-over users 9 to 12. Another --threads value shifts the last two groups, so a replay
    // needs the same number as well as the same seed.
    std::vector<std::unique_ptr<Worker>> workers;
    for (uint32_t i = 0; i < o.threads; ++i)
        workers.push_back(std::make_unique<Worker>(Worker{world, Rng(ThreadSeed(o.seed, i)), i}));
    Finished finished;
    std::vector<std::thread> threads;
    const Clock::time_point start = Clock::now();
    threads.emplace_back([&] {
        RunAccountFeeder(world, ThreadSeed(o.seed, o.threads));
        finished.One();
    });
    // The loop variable u is captured by value, because it changes while the threads start; the
    // rest is captured by reference and must outlive them.
    for (uint32_t u = 0; u < kHandOverUsers; ++u)
        threads.emplace_back([&, u] {
            RunHandOverUser(world, ThreadSeed(o.seed, o.threads + 1 + u));
            finished.One();
        });
    for (auto& worker : workers)
        threads.emplace_back([&, k = worker.get()] {
            RunWorker(*k, rows);
            finished.One();
        });

    const auto end = start + std::chrono::duration<double>(o.seconds);
    // Sleeps in steps of 50 ms, so the run may last about that much longer than asked.
    while (Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Pairs with the acquire load in RunWorker. A worker sees it only between rows, so the call it
    // is in still runs to its end.
    world.stop.store(true, std::memory_order_release);
    const double ran = std::chrono::duration<double>(Clock::now() - start).count();

    // A limited wait instead of a plain join, which would hang for good on a stuck call. At scale
    // 1 the limit is 15000 + 30000 ms, or 45 s.
    if (!finished.WaitAll(threads.size(), world.watch.ScaledMs(kEveryPort) + kEndGraceMs)) {
        std::fprintf(stderr, "chaos: FAULT: the client threads did not end; calls running:\n");
        for (const std::string& call : world.watch.Running())
            std::fprintf(stderr, "  %s\n", call.c_str());
        std::fprintf(stderr, "chaos: FAILED, seed %" PRIu64 "\n", o.seed);
        std::fflush(stderr);
        // Leaves without destructors: destroying threads that are not joined would call
        // std::terminate, and the stuck ones still use this function's locals.
        std::_Exit(1);
    }
    for (std::thread& t : threads)
        t.join();

    // Only now, with all clients joined, can no thread open a port again behind the cleaners.
    Cleanup(world, o.threads);
    PrintFigures(world, o, ran);
    PrintHandOverFigures();
    RemoveFixtures(world.fixtures);
    // Read last, so that faults found while cleaning up and in the balance of the counted port
    // decide the result too.
    const size_t faults = findings.Count();
    if (faults != 0) {
        std::printf("chaos: FAILED: %zu faults (the first are above), seed %" PRIu64 "\n", faults,
                    o.seed);
        return 1;
    }
    std::printf("chaos: passed\n");
    return 0;
}

} // namespace

} // namespace tavlo::chaos

// A bad command line exits with 2, before any fixture is made or port touched.
int main(int argc, char** argv)
{
    tavlo::chaos::Options options;
    if (!tavlo::chaos::Parse(argc, argv, options))
        return 2;
    return tavlo::chaos::Run(options);
}
