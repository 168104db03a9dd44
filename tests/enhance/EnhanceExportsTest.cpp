// The nine enhancement exports: the port check, what the switches and levels do to the
// next picture of a port that plays or not, and the order that the port's lock gives a
// level export against the chain's starts and stops of engines.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CountedEnhance.h"
#include "EnhanceTestSupport.h"
#include "LoadedPlayer.h"
#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"
#include "ports/PlayerPort.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using test::CountedEnhance;
using test::DecodedPicture;
using test::EnhanceCall;
using test::Lib;
using test::Op;

class EnhanceExports : public test::LoadedPlayer {
protected:
    void TearDown() override { CountedEnhance::Clear(); }

    static CVideoDecoder& Decoder(uint32_t port) { return g_PlayerPorts[port].m_VideoDecoder; }
};

// ---- The port check and what each export does --------------------------------------------

// What an export does to its library on the port: switches it on or off, or gives its
// engine a level.
enum class Kind { On, Off, Level };

struct ExportCase {
    const char* name;
    TAVLO_BOOL (*call)(uint32_t port); // the export with its argument
    Lib lib;
    Kind kind;
    int32_t level; // Level: what the library's engine is given
};

void PrintTo(const ExportCase& c, std::ostream* os)
{
    *os << c.name;
}

// The start export of each library, as a client switches it on.
TAVLO_BOOL StartExport(Lib lib, uint32_t port)
{
    switch (lib) {
    case Lib::Defog: return Tavlo_MP4Play_StartDefog(port);
    case Lib::Stab: return Tavlo_MP4Play_StartVideoStab(port);
    case Lib::HD: return Tavlo_MP4Play_StartHDReady(port);
    }
    return 0;
}

// The port's decoder enhances one picture, as the play thread has it do.
void OnePicture(uint32_t port)
{
    DecodedPicture decoded(64, 48, 64);
    PictureView pic = decoded.Scene(1).View();
    g_PlayerPorts[port].m_VideoDecoder.Enhance(pic);
}

bool Ran(const std::vector<EnhanceCall>& calls, Lib lib)
{
    return std::any_of(calls.begin(), calls.end(),
                       [lib](const EnhanceCall& c) { return c.lib == lib && c.op == Op::Picture; });
}

// The last level that the library's engine was given before its picture.
bool WorkedAtLevel(const std::vector<EnhanceCall>& calls, Lib lib, int32_t level)
{
    int32_t last = INT32_MIN;
    for (const EnhanceCall& c : calls) {
        if (c.lib == lib && c.op == Op::Level)
            last = c.level;
        if (c.lib == lib && c.op == Op::Picture)
            return last == level;
    }
    return false;
}

class EnhanceExport : public EnhanceExports, public testing::WithParamInterface<ExportCase> {};

TEST_P(EnhanceExport, RefusesPort128AndAboveAndActsOnPorts0To127)
{
    const ExportCase& c = GetParam();
    // Port 128 (the talk-back port) and beyond: 0, and port 128's next picture is as
    // it would have been: the library as it was switched, its engine at its own level.
    std::atomic<int32_t>& talkBackSwitch = c.lib == Lib::Defog ? Decoder(128).m_bDefog
                                           : c.lib == Lib::Stab ? Decoder(128).m_bStab
                                                                : Decoder(128).m_bHDReady;
    talkBackSwitch = c.kind == Kind::On ? 0 : 1;
    Decoder(128).SetEnhanceCalls(CountedEnhance::Calls());
    for (uint32_t port : {128u, 129u, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(c.call(port), 0) << port;
    OnePicture(128);
    EXPECT_EQ(Ran(CountedEnhance::Noted(), c.lib), c.kind != Kind::On);
    if (c.kind == Kind::Level) {
        EXPECT_FALSE(WorkedAtLevel(CountedEnhance::Noted(), c.lib, c.level));
    }
    talkBackSwitch = 0;
    OnePicture(128);

    // Every client port, playing or not: 1. A level reaches no library while the port
    // holds no engine.
    for (uint32_t port : {0u, 64u, 127u}) {
        Decoder(port).SetEnhanceCalls(CountedEnhance::Calls());
        EXPECT_EQ(c.call(port), 1) << port;
        EXPECT_TRUE(CountedEnhance::Noted().empty()) << port;
    }
    // The next picture shows it: the library runs after its start export and not after
    // its stop export, and its engine works at the level a level export gave, whether
    // the engine starts with the picture or was held already.
    for (uint32_t port : {1u, 65u, 126u}) {
        for (int pass = 0; pass < 2; ++pass) {
            Decoder(port).SetEnhanceCalls(CountedEnhance::Calls());
            if (c.kind != Kind::On) {
                ASSERT_EQ(StartExport(c.lib, port), 1);
            }
            EXPECT_EQ(c.call(port), 1) << port;
            OnePicture(port);
            const std::vector<EnhanceCall> calls = CountedEnhance::Noted();
            EXPECT_EQ(Ran(calls, c.lib), c.kind != Kind::Off) << port << " pass " << pass;
            if (c.kind == Kind::Level) {
                EXPECT_TRUE(WorkedAtLevel(calls, c.lib, c.level)) << port << " pass " << pass;
            }
        }
        ASSERT_EQ(Tavlo_MP4Play_StoptDefog(port) + Tavlo_MP4Play_StopVideoStab(port) +
                      Tavlo_MP4Play_StopHDReady(port),
                  3);
        OnePicture(port);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exports, EnhanceExport,
    testing::Values(
        ExportCase{"StartDefog", [](uint32_t p) { return Tavlo_MP4Play_StartDefog(p); },
                   Lib::Defog, Kind::On, 0},
        ExportCase{"StoptDefog", [](uint32_t p) { return Tavlo_MP4Play_StoptDefog(p); },
                   Lib::Defog, Kind::Off, 0},
        ExportCase{"StartVideoStab", [](uint32_t p) { return Tavlo_MP4Play_StartVideoStab(p); },
                   Lib::Stab, Kind::On, 0},
        ExportCase{"StopVideoStab", [](uint32_t p) { return Tavlo_MP4Play_StopVideoStab(p); },
                   Lib::Stab, Kind::Off, 0},
        ExportCase{"StartHDReady", [](uint32_t p) { return Tavlo_MP4Play_StartHDReady(p); },
                   Lib::HD, Kind::On, 0},
        ExportCase{"StopHDReady", [](uint32_t p) { return Tavlo_MP4Play_StopHDReady(p); },
                   Lib::HD, Kind::Off, 0},
        // Levels are given as they come, without a range check.
        ExportCase{"SetDefogLevel", [](uint32_t p) { return Tavlo_MP4Play_SetDefogLevel(p, 7); },
                   Lib::Defog, Kind::Level, 7},
        ExportCase{"SetVideoStabLevel",
                   [](uint32_t p) { return Tavlo_MP4Play_SetVideoStabLevel(p, -3); }, Lib::Stab,
                   Kind::Level, -3},
        ExportCase{"SetHDReadyLevel",
                   [](uint32_t p) { return Tavlo_MP4Play_SetHDReadyLevel(p, 3); }, Lib::HD,
                   Kind::Level, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A level export gives 1 whatever the library answers: here a handle the library does
// not know.
TEST_F(EnhanceExports, ALevelExportGivesOneWhateverTheLibraryAnswers)
{
    CVideoDecoder& d = Decoder(20);
    d.SetEnhanceCalls(CountedEnhance::Calls());
    d.m_nHDHandle = 77;
    EXPECT_EQ(Tavlo_MP4Play_SetHDReadyLevel(20, 1), 1);
    d.m_nHDHandle = -1;
    ASSERT_EQ(CountedEnhance::Count(Lib::HD, Op::Level), 1u);
    EXPECT_EQ(CountedEnhance::Noted()[0].handle, 77);
    EXPECT_EQ(d.m_nHDLevel, 1);
}

// ---- The port's lock ------------------------------------------------------------------

// What happened, in order, on any thread.
class Events {
public:
    void Add(std::string e)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(e));
    }
    std::vector<std::string> All()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    size_t IndexOf(const std::string& e)
    {
        const auto all = All();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == e)
                return i;
        return all.size();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

std::string Name(const EnhanceCall& c)
{
    const char* op = c.op == Op::Start ? "start" : c.op == Op::Level ? "level" : c.op == Op::Stop ? "stop" : "picture";
    return std::string(op) + " " + std::to_string(c.handle) +
           (c.op == Op::Level ? " " + std::to_string(c.level) : "");
}

// A level export that has read the defog handle reaches that engine before the play
// thread can stop it; the handle then freed and taken by another port's new engine
// never receives this port's level.
TEST_F(EnhanceExports, ALevelExportRacingTheDefogStopNeverReachesAnotherPortsEngine)
{
    constexpr uint32_t kPort = 30, kOther = 31;
    CVideoDecoder& d = Decoder(kPort);
    CVideoDecoder& other = Decoder(kOther);
    d.SetEnhanceCalls(CountedEnhance::Calls());
    other.SetEnhanceCalls(CountedEnhance::Calls());
    DecodedPicture decoded(64, 48, 64);
    decoded.Scene(1);
    PictureView pic = decoded.View();
    d.m_bDefog = 1;
    ASSERT_EQ(d.Enhance(pic), DecodeResult::Picture);
    const int32_t handle = d.m_nDefogHandle;
    ASSERT_NE(handle, -1);

    Events events;
    std::promise<void> inLevel;
    const std::thread::id playThread = std::this_thread::get_id();
    CountedEnhance::hook = [&](const EnhanceCall& c) {
        events.Add("begin " + Name(c));
        if (c.op == Op::Level && c.level == 2 && std::this_thread::get_id() != playThread) {
            inLevel.set_value();
            std::this_thread::sleep_for(100ms); // the play thread tries to stop meanwhile
        }
    };
    CountedEnhance::after = [&](const EnhanceCall& c) { events.Add("end " + Name(c)); };

    std::thread exporter([] { Tavlo_MP4Play_SetDefogLevel(kPort, 2); });
    ASSERT_EQ(inLevel.get_future().wait_for(10s), std::future_status::ready);
    // On the test's thread as the ports' play threads: all off on this port, then defog
    // on the other, which takes the freed handle.
    d.m_bDefog = 0;
    pic = decoded.View();
    EXPECT_EQ(d.Enhance(pic), DecodeResult::Picture);
    other.m_bDefog = 1;
    pic = decoded.View();
    EXPECT_EQ(other.Enhance(pic), DecodeResult::Picture);
    exporter.join();
    CountedEnhance::hook = nullptr;
    CountedEnhance::after = nullptr;

    EXPECT_EQ(other.m_nDefogHandle, handle) << "the handle is reused";
    const std::string level = "level " + std::to_string(handle) + " 2";
    const std::string stop = "stop " + std::to_string(handle);
    EXPECT_LT(events.IndexOf("end " + level), events.IndexOf("begin " + stop));
    EXPECT_EQ(d.m_nDefogHandle, -1);
    // The other port's engine got its own stored level and nothing else.
    const auto all = events.All();
    const size_t otherStart = events.IndexOf("end start " + std::to_string(handle));
    ASSERT_LT(otherStart, all.size());
    for (size_t i = otherStart; i < all.size(); ++i)
        EXPECT_NE(all[i], "begin " + level) << i;
    other.m_bDefog = 0;
    pic = decoded.View();
    other.Enhance(pic);
}

// A level set while the play thread starts the engine reaches the new engine.
TEST_F(EnhanceExports, ALevelSetWhileTheEngineStartsReachesIt)
{
    constexpr uint32_t kPort = 32;
    CVideoDecoder& d = Decoder(kPort);
    d.SetEnhanceCalls(CountedEnhance::Calls());
    std::promise<void> inStart;
    CountedEnhance::hook = [&](const EnhanceCall& c) {
        if (c.op == Op::Start) {
            inStart.set_value();
            std::this_thread::sleep_for(100ms); // the export runs meanwhile
        }
    };
    std::thread exporter([&] {
        ASSERT_EQ(inStart.get_future().wait_for(10s), std::future_status::ready);
        Tavlo_MP4Play_SetHDReadyLevel(kPort, 3);
    });
    DecodedPicture decoded(64, 48, 64);
    PictureView pic = decoded.Scene(2).View();
    d.m_bHDReady = 1;
    EXPECT_EQ(d.Enhance(pic), DecodeResult::Picture);
    exporter.join();
    CountedEnhance::hook = nullptr;

    const int32_t handle = d.m_nHDHandle;
    std::vector<EnhanceCall> levels;
    for (const EnhanceCall& c : CountedEnhance::Noted())
        if (c.op == Op::Level)
            levels.push_back(c);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back().handle, handle);
    EXPECT_EQ(levels.back().level, 3);
}

// The chain does not hold the port's lock over a picture: an export on the same port
// completes while a library works on a picture (here, from inside that work).
TEST_F(EnhanceExports, ThePortsLockIsNotHeldOverAPicture)
{
    constexpr uint32_t kPort = 33;
    CVideoDecoder& d = Decoder(kPort);
    d.SetEnhanceCalls(CountedEnhance::Calls());
    bool exported = false;
    CountedEnhance::hook = [&](const EnhanceCall& c) {
        if (c.op != Op::Picture)
            return;
        auto done = std::async(std::launch::async, [] {
            return Tavlo_MP4Play_SetVideoStabLevel(kPort, 1) + Tavlo_MP4Play_SetHDReadyLevel(kPort, 1) +
                   Tavlo_MP4Play_StartVideoStab(kPort);
        });
        exported = done.wait_for(10s) == std::future_status::ready && done.get() == 3;
    };
    DecodedPicture decoded(64, 48, 64);
    PictureView pic = decoded.Scene(3).View();
    d.m_bDefog = 1;
    EXPECT_EQ(d.Enhance(pic), DecodeResult::Picture);
    CountedEnhance::hook = nullptr;
    EXPECT_TRUE(exported);
    d.m_bDefog = 0;
    d.m_bStab = 0;
    pic = decoded.View();
    d.Enhance(pic);
}

} // namespace
} // namespace tavlo
