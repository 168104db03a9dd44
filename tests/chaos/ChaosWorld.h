#pragma once
// What the chaos client's threads share: the recordings and windows made for the run,
// the call watch, the faults found, the frame figures, and the per-thread random
// generator whose seed replays a thread's calls.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "CallWatch.h"
#include "Tavlo_PlaySDK.h"

namespace tavlo::chaos {

// The port fed by one thread only, whose frames are counted exactly.
inline constexpr uint32_t kAccountPort = 100;
// Most calls meet on these.
inline constexpr uint32_t kHotPorts[] = {0, 1, 2, 3};

class Rng {
public:
    explicit Rng(uint64_t seed) : m_gen(seed) {}
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : uint32_t(m_gen() % n); }
    int32_t Range(int32_t lo, int32_t hi) { return lo + int32_t(Below(uint32_t(hi - lo + 1))); }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    uint32_t Word() { return uint32_t(m_gen()); }
    template <class T>
    const T& Pick(const std::vector<T>& items) { return items[Below(uint32_t(items.size()))]; }

private:
    std::mt19937_64 m_gen;
};

// The seed of one thread's generator: the run's seed mixed with the thread's number.
uint64_t ThreadSeed(uint64_t runSeed, uint32_t thread);

// Faults the run found: told at once on the error stream, counted, kept for the end.
class Findings {
public:
    void Fail(const std::string& what);
    size_t Count() const;
    std::vector<std::string> First(size_t n) const;

private:
    const Clock::time_point m_start = Clock::now();
    mutable std::mutex m_mutex;
    std::vector<std::string> m_faults;
    size_t m_count = 0;
};

// A stream's bytes and where each of its frames lies in them.
struct StreamSource {
    std::string name;
    uint32_t streamKind = 3;
    std::vector<uint8_t> bytes;           // frames only, no head
    std::vector<uint32_t> frameOffsets;   // where each frame's header starts in bytes
};

// One whole frame of the counted stream: its header and payload.
struct AccountFrame {
    FrameHeader header{};
    std::vector<uint8_t> payload;
};

struct Fixtures {
    std::string dir;                  // the run's temporary folder, removed at the end
    std::vector<std::string> files;   // recordings good and bad, and paths that are no file
    std::string replacedPath;         // a recording that is rewritten while ports read it
    std::vector<std::vector<uint8_t>> replacements; // what it is rewritten with
    std::vector<StreamSource> streams;
    std::vector<AccountFrame> accountFrames; // H.264 video only, a key frame every 10
    std::vector<TAVLO_HWND> windows;         // memory windows kept for the whole run
    std::atomic<TAVLO_HWND> transientWindow{0}; // destroyed and made again during the run
};

// Frames pushed into streams, as the inputs' results and the callbacks tell them.
struct StreamFigures {
    // Hostile ports: runs and whole frames handed in, by result.
    std::atomic<uint64_t> runsTaken{0};
    std::atomic<uint64_t> runsRefused{0};
    std::atomic<uint64_t> framesTaken{0};
    std::atomic<uint64_t> framesRefused{0};
    std::atomic<uint64_t> picturesCalledBack{0}; // decoded pictures of hostile ports
    std::atomic<uint64_t> soundCalledBack{0};
    // The counted port.
    std::atomic<uint64_t> accountFrames{0};      // distinct frames handed in
    std::atomic<uint64_t> accountPushes{0};      // InputDataEx calls
    std::atomic<uint64_t> accountQueued{0};      // taken (1) and valid
    std::atomic<uint64_t> accountRefused{0};     // refused (0), then handed in again
    std::atomic<uint64_t> accountIgnored{0};     // without start code: taken (1), dropped
    std::atomic<uint64_t> accountMisfit{0};      // length not 36 + dataLen: not taken (0)
    std::atomic<uint64_t> accountDecoded{0};     // seen at the decode callback
    std::atomic<uint64_t> accountDroppedOversize{0};
    std::atomic<uint64_t> accountDroppedSkipped{0}; // non-key frames that do not follow
    std::atomic<uint64_t> accountDroppedSpeed{0};   // non-key frames at speed 3 and above
    std::atomic<uint64_t> accountLost{0};
    std::atomic<uint64_t> accountUnexpected{0};
};

struct World {
    World(double boundScale, Findings& findings);
    Findings& findings;
    CallWatch watch;
    Fixtures fixtures;
    StreamFigures figures;
    std::atomic<bool> stop{false};
    std::mutex talkBack; // the talk-back exports are called from one thread at a time
};

// The world the callbacks reach (they get only a port number).
World& TheWorld();
void SetTheWorld(World* world);

// Runs an export as the watch times it.
template <class F>
auto Call(World& world, const char* name, const std::string& args, Bound bound, F&& call)
{
    return world.watch.Run(name, args, bound, std::forward<F>(call));
}

bool ValidPort(uint32_t port);
// A port that fails every export must have given `expected`; notes a fault otherwise.
void CheckRefusedPort(World& world, const char* name, uint32_t port, int64_t result,
                      int64_t expected = 0);
// An expected result; notes a fault with the call otherwise.
void Expect(World& world, bool holds, const char* name, const std::string& args,
            const std::string& what);

} // namespace tavlo::chaos
