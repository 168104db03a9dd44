// Every export that takes a port refuses a number above 127, negative numbers
// included, and touches nothing it is given. Exports are looked up in the player's
// export table, so each row is checked from the moment its export is built.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"

namespace {

// Everything a refused call is handed points into this block, which must stay as it was.
struct Sentinel {
    // Aligned to 8 so that the block can pass as the integers and structures the rows cast it to.
    // The filler is not zero, so an export that clears its output before checking the port is
    // noticed.
    alignas(8) std::array<uint8_t, 256> bytes;
    Sentinel() { bytes.fill(0x5A); }
    bool Untouched() const
    {
        for (uint8_t b : bytes)
            if (b != 0x5A)
                return false;
        return true;
    }
    // Offsets count in units of T: As<uint32_t>() + 16 is byte 64 of the block. Keep what a row
    // points at, and any length it states, within the 256 bytes.
    template <typename T>
    T* As() { return reinterpret_cast<T*>(bytes.data()); }
};

// Results of different types are widened to int64_t so that one comparison serves them all. A
// signed -1 stays -1, but an unsigned 32-bit 0xFFFFFFFF would become 4,294,967,295 and fail the
// match.
struct Row {
    const char* name;
    int64_t refused;
    std::function<int64_t(void* symbol, uint32_t port, Sentinel& s)> call;
};

// Serves only as a non-null address. Calling it through one of the callback types it is cast to
// would be undefined behaviour, so a refused export must not call it.
void Callback() {}

// decltype takes the function's type from the header without using the function itself, so a row
// compiles and links even when its export does not exist yet. The extra arguments are expanded
// inside the lambda, which is why a row can name s, and __VA_OPT__ drops the comma for exports
// that take the port alone.
#define ROW(Name, refused, ...)                                                               \
    Row{"Tavlo_MP4Play_" #Name, refused, [](void* symbol, uint32_t port, Sentinel& s) {       \
            (void)s;                                                                          \
            auto fn = reinterpret_cast<decltype(&Tavlo_MP4Play_##Name)>(symbol);              \
            return int64_t(fn(port __VA_OPT__(, ) __VA_ARGS__));                              \
        }}

template <typename F>
F Fn()
{
    return reinterpret_cast<F>(&Callback);
}

// Refusal is 0 everywhere except for GetLastError, where 0 is the normal answer of a client port
// and -1 marks the refusal. An export that takes a port is checked only if it has a row here, so
// add one with each new export. Give it arguments that a client port would accept, such as the
// colour value 9 from the range 1 to 17; otherwise a refusal could be due to the argument instead
// of the port.
const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        ROW(GetLastError, -1),
        ROW(IsFreePort, 0),
        ROW(OpenFile, 0, "/dev/null"),
        ROW(CloseFile, 0),
        ROW(GetFileTime, 0),
        ROW(GetFileTotalFrames, 0),
        ROW(SetPlayPos, 0, 0.5f),
        ROW(GetPlayPos, 0),
        ROW(SetPlayedTimeEx, 0, 1000u),
        ROW(SetCurrentFrameNum, 0, 3u),
        ROW(GetKeyFramePos, 0, 0u, 1u, s.As<FramePos>()),
        ROW(GetNextKeyFramePos, 0, 0u, 1u, s.As<FramePos>()),
        ROW(GetKeyFramePosEx, 0, 0u, 1u, 0u, s.As<FramePos>()),
        ROW(SetFileEndMsg, 0, TAVLO_HWND(1), 0x400u),
        ROW(SetFileRefCallBack, 0, Fn<FileRefCallBack>(), TAVLO_USER(7)),
        ROW(FastBack, 0, TAVLO_HWND(1), 1, Fn<FastBackEndCallBack>()),
        ROW(OpenStream, 0, s.As<uint8_t>(), 28u, 1u << 20),
        ROW(OpenStreamEx, 0, s.As<uint8_t>(), 28u, 1u << 20, 1),
        ROW(CloseStream, 0),
        ROW(InputData, 0, s.As<uint8_t>(), 200u),
        ROW(InputDataEx, 0, s.As<uint8_t>(), 40u),
        ROW(GetSourceBufferRemain, 0),
        ROW(ResetSourceBuffer, 0),
        ROW(ResetSourceBufFlag, 0),
        ROW(SetStreamOpenMode, 0, 1),
        ROW(GetStreamOpenMode, 0),
        ROW(SetPlayerBufNumber, 0, 50u),
        ROW(GetSysHead, 0, s.As<SysHead>(), s.As<uint32_t>() + 16),
        ROW(ThrowBFrameNum, 0, 1),
        ROW(Play, 0, TAVLO_HWND(1)),
        ROW(Stop, 0),
        ROW(Pause, 0, 1),
        ROW(Fast, 0),
        ROW(Slow, 0),
        ROW(SetPlaySpeed, 0, 2),
        ROW(GetPlaySpeed, 0, s.As<int32_t>()),
        ROW(OneByOne, 0),
        ROW(OneByOneBack, 0),
        ROW(GetPlayedTime, 0),
        ROW(GetPlayedTimeEx, 0),
        ROW(GetPlayedOSDTime, 0),
        ROW(GetCurrentFrameNum, 0),
        ROW(GetCurrentFrameRate, 0),
        ROW(SetDecCallBack, 0, Fn<DecCallBack>()),
        ROW(SetDecCallBackEx, 0, Fn<DecCallBackEx>()),
        ROW(PlaySound, 0),
        ROW(PlaySoundShare, 0),
        ROW(StopSoundShare, 0),
        ROW(SetVolume, 0, 1000u),
        ROW(GetVolume, 0),
        ROW(GetPictureSize, 0, s.As<int32_t>(), s.As<int32_t>() + 1),
        ROW(SetColor, 0, 0u, 9, 9, 9, 9),
        ROW(GetColor, 0, 0u, s.As<int32_t>(), s.As<int32_t>() + 1, s.As<int32_t>() + 2,
            s.As<int32_t>() + 3),
        ROW(ChangeBright, 0, 9),
        ROW(ChangeContrast, 0, 9),
        ROW(SetPicQuality, 0, 1),
        ROW(GetPictureQuality, 0, s.As<int32_t>()),
        ROW(LocalZoom, 0, 1, 0, 0, 500, 500),
        ROW(SetDisplayRegion, 0, 1u, s.As<TavloRect>(), TAVLO_HWND(1), 1),
        ROW(SetDisplayCallBack, 0, Fn<DisplayCallBack>()),
        ROW(RigisterDrawFun, 0, Fn<DrawFun>(), TAVLO_USER(7)),
        ROW(RigisterDrawFunEx, 0, Fn<DrawFunEx>(), TAVLO_USER(7)),
        ROW(StartDefog, 0),
        ROW(SetDefogLevel, 0, 3),
        ROW(StoptDefog, 0),
        ROW(StartVideoStab, 0),
        ROW(SetVideoStabLevel, 0, 3),
        ROW(StopVideoStab, 0),
        ROW(StartHDReady, 0),
        ROW(SetHDReadyLevel, 0, 3),
        ROW(StopHDReady, 0),
    };
    return rows;
}

// The exports listed as built (one name a line under the entry tests' built/ folder).
std::set<std::string> BuiltExports()
{
    // A set, so a name listed in two files counts once, and count() adds 0 or 1 to the expected
    // total.
    std::set<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(TAVLO_BUILT_DIR)) {
        std::ifstream in(file.path());
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                names.insert(line);
    }
    return names;
}

class PortRefusal : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PortRefusal, EveryExportWithAPortRefusesIt)
{
    // A null name opens the running program itself, so the lookups cover the program and the
    // libraries loaded with it.
    void* player = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(player, nullptr);
    const std::set<std::string> built = BuiltExports();
    size_t checked = 0, expected = 0;
    for (const Row& row : Rows()) {
        // Counted before the lookup can skip the row. A listed export that is not found leaves
        // checked short of expected, and one that is found but not listed puts it ahead, so both
        // kinds of mismatch fail the comparison after the loop.
        expected += built.count(row.name);
        void* symbol = dlsym(player, row.name);
        if (!symbol)
            continue; // not built yet
        SCOPED_TRACE(row.name);
        // Fresh for each row, so a stray write is reported under the export that made it and not
        // under those after it.
        Sentinel sentinel;
        EXPECT_EQ(row.call(symbol, GetParam(), sentinel), row.refused);
        EXPECT_TRUE(sentinel.Untouched());
        ++checked;
    }
    // Every built export with a port was reached.
    EXPECT_EQ(checked, expected);
    // Without this, an empty list and no symbols found would pass as 0 == 0.
    EXPECT_GT(checked, 0u);
    dlclose(player);
}

TEST(PortRefusal, RefusedSettersLeaveTheClientPortsAlone)
{
    // The first number just past the client ports, then two that are negative when read as signed
    // and would slip through a signed "above 127" test. Cut down to seven bits they would hit
    // ports 0, 127 and 0, and the values 1 and 2 differ from the default 8, so such a store would
    // show up in the loop below.
    for (uint32_t port : {128u, 0xFFFFFFFFu, 0x80000000u}) {
        Tavlo_MP4Play_ChangeBright(port, 1);
        Tavlo_MP4Play_SetColor(port, 0, 2, 2, 2, 2);
    }
    // Expects each port at its defaults, so tests that run earlier in the same process must put
    // back the colours they change.
    for (uint32_t port = 0; port < TAVLO_PORT_COUNT; ++port) {
        int32_t b = 0, c = 0, s = 0, h = 0;
        ASSERT_EQ(Tavlo_MP4Play_GetColor(port, 0, &b, &c, &s, &h), 1);
        ASSERT_EQ(b, 8);
        ASSERT_EQ(c, 8);
        ASSERT_EQ(s, 8);
        ASSERT_EQ(h, 8);
    }
}

// The parameter is unsigned, so the last two cases are named port_4294967295 and port_2147483648.
INSTANTIATE_TEST_SUITE_P(Ports, PortRefusal, ::testing::Values(128u, 129u, 0xFFFFFFFFu, 0x80000000u),
                         [](const auto& info) { return "port_" + std::to_string(info.param); });

} // namespace
