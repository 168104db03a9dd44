#include "HandOver.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <array>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "RecWriter.h"

namespace tavlo::chaos {

namespace {

constexpr size_t kPortCount = std::size(kHandOverPorts);
constexpr int32_t kStampMode = 1;
// Pictures a new user must see, and how long they may take (scaled with the watch).
constexpr uint64_t kPicturesToSee = 3;
constexpr Bound kPlayBound{5000};
constexpr uint32_t kFramesFed = 30;
constexpr auto kFeedPause = std::chrono::milliseconds(10);

std::array<std::atomic<uint64_t>, kPortCount> g_shown{};
std::atomic<uint64_t> g_users{0};
std::atomic<uint64_t> g_streamUsers{0};

size_t SlotOf(uint32_t port)
{
    return size_t(std::find(std::begin(kHandOverPorts), std::end(kHandOverPorts), port) -
                  std::begin(kHandOverPorts));
}

void TAVLO_CALL OnHandOverShown(int32_t port, uint8_t*, int32_t, int32_t, int32_t, int32_t,
                                uint8_t*, uint8_t*)
{
    const size_t slot = SlotOf(uint32_t(port));
    if (slot < kPortCount)
        ++g_shown[slot];
}

// The free ports; a user takes the one freed longest ago, so that ports change hands.
class Pool {
public:
    Pool() : m_free(std::begin(kHandOverPorts), std::end(kHandOverPorts)) {}
    std::optional<uint32_t> Take(const std::atomic<bool>& stop)
    {
        std::unique_lock lock(m_mutex);
        while (m_free.empty()) {
            if (stop.load(std::memory_order_acquire))
                return std::nullopt;
            m_cv.wait_for(lock, std::chrono::milliseconds(50));
        }
        const uint32_t port = m_free.front();
        m_free.erase(m_free.begin());
        return port;
    }
    void Give(uint32_t port)
    {
        {
            std::lock_guard lock(m_mutex);
            m_free.push_back(port);
        }
        m_cv.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<uint32_t> m_free;
};

Pool g_pool;

// What a user last did on each port before its stop, for the fault report of the next.
std::array<std::atomic<const char*>, kPortCount> g_lastAct{};

struct ActRow {
    const char* name;
    int32_t (*act)(uint32_t port, TAVLO_HWND window, Rng& rng);
};

const ActRow kActs[] = {
    {"nothing", [](uint32_t, TAVLO_HWND, Rng&) { return 1; }},
    {"OneByOneBack", [](uint32_t p, TAVLO_HWND, Rng&) { return Tavlo_MP4Play_OneByOneBack(p); }},
    {"OneByOne", [](uint32_t p, TAVLO_HWND, Rng&) { return Tavlo_MP4Play_OneByOne(p); }},
    {"SetCurrentFrameNum",
     [](uint32_t p, TAVLO_HWND, Rng& r) { return Tavlo_MP4Play_SetCurrentFrameNum(p, r.Below(150)); }},
    {"SetPlayedTimeEx",
     [](uint32_t p, TAVLO_HWND, Rng& r) { return Tavlo_MP4Play_SetPlayedTimeEx(p, r.Below(6000)); }},
    {"SetPlayPos",
     [](uint32_t p, TAVLO_HWND, Rng& r) { return Tavlo_MP4Play_SetPlayPos(p, float(r.Below(100)) / 100.0f); }},
    {"Pause", [](uint32_t p, TAVLO_HWND, Rng&) { return Tavlo_MP4Play_Pause(p, 1); }},
    {"Fast", [](uint32_t p, TAVLO_HWND, Rng&) { return Tavlo_MP4Play_Fast(p); }},
    {"Slow", [](uint32_t p, TAVLO_HWND, Rng&) { return Tavlo_MP4Play_Slow(p); }},
    {"SetPlaySpeed",
     [](uint32_t p, TAVLO_HWND, Rng& r) { return Tavlo_MP4Play_SetPlaySpeed(p, r.Range(-4, 4)); }},
    {"FastBack",
     [](uint32_t p, TAVLO_HWND w, Rng& r) { return Tavlo_MP4Play_FastBack(p, w, int32_t(r.Below(2)), nullptr); }},
    {"PlaySoundShare", [](uint32_t p, TAVLO_HWND, Rng&) { return Tavlo_MP4Play_PlaySoundShare(p); }},
};

class User {
public:
    User(World& world, uint64_t seed)
        : m_w(world), m_rng(seed), m_window(world.fixtures.windows.front()),
          m_file(world.fixtures.files.front()), m_stream(world.fixtures.streams[1])
    {
    }

    void Run()
    {
        while (!m_w.stop.load(std::memory_order_acquire)) {
            const std::optional<uint32_t> port = g_pool.Take(m_w.stop);
            if (!port)
                return;
            Use(*port);
            g_pool.Give(*port);
        }
    }

private:
    template <class F>
    int32_t Timed(const char* name, const std::string& args, Bound bound, F&& call)
    {
        return int32_t(Call(m_w, name, args, bound, std::forward<F>(call)));
    }

    bool Open(uint32_t port, bool stream)
    {
        if (!stream)
            return Timed("Tavlo_MP4Play_OpenFile", Args(port, m_file), kJoin, [&] {
                       return Tavlo_MP4Play_OpenFile(port, m_file.c_str());
                   }) == 1;
        Timed("Tavlo_MP4Play_SetStreamOpenMode", Args(port, kStampMode), kQuick,
              [&] { return Tavlo_MP4Play_SetStreamOpenMode(port, kStampMode); });
        const SysHead head = rec::MakeSysHead(m_stream.streamKind);
        return Timed("Tavlo_MP4Play_OpenStream", Args(port, "head"), kQuick, [&] {
                   return Tavlo_MP4Play_OpenStream(port, reinterpret_cast<const uint8_t*>(&head),
                                                   sizeof head, 0);
               }) == 1;
    }

    // Frames [from, from + count) of the stream, whole, each taken or refused.
    void Feed(uint32_t port, uint32_t from, uint32_t count)
    {
        const std::vector<uint32_t>& offsets = m_stream.frameOffsets;
        for (uint32_t i = from; i < from + count && i < offsets.size(); ++i) {
            const uint32_t end = i + 1 < offsets.size() ? offsets[i + 1] : uint32_t(m_stream.bytes.size());
            const uint8_t* frame = m_stream.bytes.data() + offsets[i];
            const uint32_t length = end - offsets[i];
            Timed("Tavlo_MP4Play_InputDataEx", Args(port, length), kQuick,
                  [&] { return Tavlo_MP4Play_InputDataEx(port, frame, length); });
        }
    }

    // The new user's file or stream plays: pictures shown within the bound, the stream
    // fed meanwhile.
    bool Plays(uint32_t port, bool stream)
    {
        const size_t slot = SlotOf(port);
        const uint64_t before = g_shown[slot].load();
        const auto end = Clock::now() + std::chrono::milliseconds(m_w.watch.ScaledMs(kPlayBound));
        uint32_t fed = 0;
        while (g_shown[slot].load() - before < kPicturesToSee) {
            if (Clock::now() >= end)
                return false;
            if (stream && fed < kFramesFed) {
                Feed(port, fed, 1);
                ++fed;
            }
            std::this_thread::sleep_for(kFeedPause);
        }
        return true;
    }

    void Use(uint32_t port)
    {
        const size_t slot = SlotOf(port);
        const bool stream = m_rng.Chance(40);
        const char* kind = stream ? "stream" : "file";
        ++(stream ? g_streamUsers : g_users);
        if (!Open(port, stream)) {
            m_w.findings.Fail(std::string("hand-over: port ") + std::to_string(port) +
                              " refuses its new user's " + kind);
            return;
        }
        Timed("Tavlo_MP4Play_SetDisplayCallBack", Args(port, "OnHandOverShown"), kQuick,
              [&] { return Tavlo_MP4Play_SetDisplayCallBack(port, &OnHandOverShown); });
        Timed("Tavlo_MP4Play_Play", Args(port, ArgText(m_window)), kJoin,
              [&] { return Tavlo_MP4Play_Play(port, m_window); });
        if (!Plays(port, stream)) {
            const char* last = g_lastAct[slot].load();
            m_w.findings.Fail(std::string("hand-over: the new user's ") + kind + " on port " +
                              std::to_string(port) + " shows fewer than " +
                              std::to_string(kPicturesToSee) + " pictures (the user before " +
                              (last != nullptr ? last : "none") + " just before its stop)");
        }
        // Act, then stop at once: within a frame of the act, or a little later.
        const ActRow& row = kActs[m_rng.Below(uint32_t(std::size(kActs)))];
        Timed(row.name, Args(port), kJoin, [&] { return row.act(port, m_window, m_rng); });
        g_lastAct[slot] = row.name;
        if (m_rng.Chance(50))
            std::this_thread::sleep_for(std::chrono::milliseconds(m_rng.Below(60)));
        Timed("Tavlo_MP4Play_Stop", Args(port), kJoin, [&] { return Tavlo_MP4Play_Stop(port); });
        if (stream)
            Timed("Tavlo_MP4Play_CloseStream", Args(port), kQuick,
                  [&] { return Tavlo_MP4Play_CloseStream(port); });
        else
            Timed("Tavlo_MP4Play_CloseFile", Args(port), kJoin,
                  [&] { return Tavlo_MP4Play_CloseFile(port); });
    }

    World& m_w;
    Rng m_rng;
    TAVLO_HWND m_window;
    const std::string& m_file;
    const StreamSource& m_stream;
};

} // namespace

bool IsHandOverPort(uint32_t port)
{
    return SlotOf(port) < kPortCount;
}

void RunHandOverUser(World& world, uint64_t seed)
{
    User(world, seed).Run();
}

void PrintHandOverFigures()
{
    std::printf("chaos: hand-over: %" PRIu64 " files and %" PRIu64 " streams played by new users of %zu ports\n",
                g_users.load(), g_streamUsers.load(), kPortCount);
}

} // namespace tavlo::chaos
