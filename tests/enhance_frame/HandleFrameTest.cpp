// The handle frame through each enhancement library's C interface: lifecycle, calls
// while not initialised, the handles issued, a null out-pointer, handles outside the
// table and free handles, with the log lines of every refusal.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FrameLibraries.h"
#include "LibraryTest.h"

using haze_test::Captured;
using haze_test::ExpectLines;

namespace frame_test {
namespace {

template <class Lib>
class HandleFrame : public LibraryTest<Lib> {};

struct LibraryNames {
    template <class Lib>
    static std::string GetName(int)
    {
        return Lib::kName;
    }
};

using Libraries = testing::Types<Defog, Stabilization, HD>;
TYPED_TEST_SUITE(HandleFrame, Libraries, LibraryNames);

enum class Op { Init, UnInit };
struct LifecycleCase {
    const char* name;
    std::vector<Op> ops;
    std::vector<EnhanceResult> results;
};

// Each refused step writes the C function's line; a step that succeeds writes none.
TYPED_TEST(HandleFrame, LifecycleGivesTheResultOfEachStep)
{
    using Lib = TypeParam;
    const std::vector<LifecycleCase> cases = {
        {"InitTwice", {Op::Init, Op::Init}, {ENH_OK, ENH_ERR_ALREADY}},
        {"UnInitBeforeInit", {Op::UnInit}, {ENH_ERR_NOT_INIT}},
        {"InitUnInitInit", {Op::Init, Op::UnInit, Op::Init}, {ENH_OK, ENH_OK, ENH_OK}},
        {"UnInitTwice", {Op::Init, Op::UnInit, Op::UnInit}, {ENH_OK, ENH_OK, ENH_ERR_NOT_INIT}},
    };
    for (const LifecycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        this->ResetLibrary();
        ASSERT_EQ(c.ops.size(), c.results.size());
        for (size_t i = 0; i < c.ops.size(); ++i) {
            const bool init = c.ops[i] == Op::Init;
            EnhanceResult r = -1;
            const std::string log = Captured([&] { r = init ? Lib::Init() : Lib::UnInit(); });
            EXPECT_EQ(r, c.results[i]) << "step " << i;
            if (c.results[i] == ENH_OK) {
                EXPECT_EQ(log, "") << "step " << i;
            } else {
                ExpectLines(log, {ApiLine<Lib>(init ? "Init" : "UnInit")});
            }
        }
    }
}

TYPED_TEST(HandleFrame, EveryCallButInitIsRefusedWhileNotInitialised)
{
    using Lib = TypeParam;
    ASSERT_EQ(Lib::Init(), ENH_OK);
    const EngineHandle h = this->StartOne();
    ASSERT_EQ(Lib::UnInit(), ENH_OK);

    Picture pic(16, 16);
    pic.FillNoise(1);
    const auto before = pic.bytes;
    EngineHandle out = 77;
    std::vector<std::pair<std::string, std::function<EnhanceResult()>>> calls = {
        {"Start", [&] { return Lib::Start(&out); }},
        {Lib::kLevelSetter, [&] { return Lib::SetLevel(h, Lib::kLevel); }},
        {"Yuv420", [&] { return Lib::Frame(h, pic, pic.data()); }},
        {"UnInit", [&] { return Lib::UnInit(); }},
    };
    if constexpr (Lib::kHasStop)
        calls.insert(calls.begin() + 1, {"Stop", [&] { return Lib::Stop(h); }});
    for (const auto& [name, call] : calls) {
        EnhanceResult r = ENH_OK;
        const std::string log = Captured([&] { r = call(); });
        EXPECT_EQ(r, ENH_ERR_NOT_INIT) << name;
        ExpectLines(log, {ApiLine<Lib>(name)});
    }
    EXPECT_EQ(out, 77);
    EXPECT_EQ(pic.bytes, before);
}

TYPED_TEST(HandleFrame, StartsIssueTheLowestFreeHandlesUntilUnInit)
{
    using Lib = TypeParam;
    ASSERT_EQ(Lib::Init(), ENH_OK);
    for (EngineHandle expected = 0; expected < 128; ++expected) {
        EngineHandle h = -1;
        ASSERT_EQ(Lib::Start(&h), ENH_OK);
        ASSERT_EQ(h, expected);
    }
    EngineHandle extra = 1234;
    const std::string log = Captured([&] { EXPECT_EQ(Lib::Start(&extra), ENH_ERR_NO_HANDLE); });
    EXPECT_EQ(extra, 1234);
    ExpectLines(log, {Lib::Line("Handledispather.h",
                                std::string(Lib::kNamespace) + "::CIdDispather::CreateHandle"),
                      ManagerLine<Lib>("Start"), ApiLine<Lib>("Start")});
    // The 128 handles are as they were: each takes a level and a picture.
    Picture pic(32, 16);
    pic.FillNoise(4);
    Picture out(32, 16);
    for (EngineHandle h = 0; h < 128; ++h) {
        ASSERT_EQ(Lib::SetLevel(h, 1), ENH_OK) << h;
        ASSERT_EQ(Lib::Frame(h, pic, out.data()), ENH_OK) << h;
    }

    // UnInit stops every handle: after Init they are all free again.
    ASSERT_EQ(Lib::UnInit(), ENH_OK);
    ASSERT_EQ(Lib::Init(), ENH_OK);
    Captured([] { EXPECT_EQ(Lib::SetLevel(5, 1), ENH_ERR_NOT_READY); });
    EXPECT_EQ(this->StartOne(), 0);
    EXPECT_EQ(this->StartOne(), 1);
}

TYPED_TEST(HandleFrame, StartWithoutOutPointerCreatesNothing)
{
    using Lib = TypeParam;
    ASSERT_EQ(Lib::Init(), ENH_OK);
    const std::string log = Captured([] { EXPECT_EQ(Lib::Start(nullptr), ENH_ERR_PARAM); });
    ExpectLines(log, {ApiLine<Lib>("Start")});
    Captured([] { EXPECT_EQ(Lib::SetLevel(0, 1), ENH_ERR_NOT_READY); });
    EXPECT_EQ(this->StartOne(), 0);
}

// Each per-handle call refuses the handle with the C function's line and leaves the
// picture alone; the handle started beside them still works.
TYPED_TEST(HandleFrame, AHandleOutsideTheTableIsRefusedByEveryPerHandleCall)
{
    using Lib = TypeParam;
    ASSERT_EQ(Lib::Init(), ENH_OK);
    ASSERT_EQ(this->StartOne(), 0);
    for (const EngineHandle h : {-1, -2, 128, 1000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(h);
        Picture pic(16, 16);
        pic.FillNoise(2);
        const auto before = pic.bytes;
        std::vector<std::string> lines;
        const std::string log = Captured([&] {
            if constexpr (Lib::kHasStop) {
                EXPECT_EQ(Lib::Stop(h), ENH_ERR_HANDLE);
                lines.push_back(ApiLine<Lib>("Stop"));
            }
            EXPECT_EQ(Lib::SetLevel(h, Lib::kLevel), ENH_ERR_HANDLE);
            EXPECT_EQ(Lib::Frame(h, pic, pic.data()), ENH_ERR_HANDLE);
        });
        lines.push_back(ApiLine<Lib>(Lib::kLevelSetter));
        lines.push_back(ApiLine<Lib>("Yuv420"));
        ExpectLines(log, lines);
        EXPECT_EQ(pic.bytes, before);
        EXPECT_EQ(Lib::SetLevel(0, Lib::kLevel), ENH_OK);
    }
}

// A free handle inside the table is not ready, whether or not others are started:
// the manager refuses it, then the C function.
TYPED_TEST(HandleFrame, CallsOnAFreeHandleAreNotReady)
{
    using Lib = TypeParam;
    ASSERT_EQ(Lib::Init(), ENH_OK);
    for (const bool othersStarted : {false, true}) {
        SCOPED_TRACE(othersStarted ? "beside a started handle" : "nothing started");
        if (othersStarted) {
            ASSERT_EQ(this->StartOne(), 0);
        }
        Picture pic(32, 16);
        pic.FillNoise(3);
        const auto before = pic.bytes;
        const std::string log = Captured([&] {
            EXPECT_EQ(Lib::SetLevel(7, 1), ENH_ERR_NOT_READY);
            EXPECT_EQ(Lib::Frame(7, pic, pic.data()), ENH_ERR_NOT_READY);
        });
        ExpectLines(log, {ManagerLine<Lib>(Lib::kLevelSetter), ApiLine<Lib>(Lib::kLevelSetter),
                          ManagerLine<Lib>(Lib::kFrameCall), ApiLine<Lib>("Yuv420")});
        EXPECT_EQ(pic.bytes, before);
    }
}

} // namespace
} // namespace frame_test
