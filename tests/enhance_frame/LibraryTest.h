// A test of one enhancement library: the library not initialised before and after.
#pragma once

#include <gtest/gtest.h>

#include "EnhanceResult.h"

namespace frame_test {

template <class Lib>
class LibraryTest : public testing::Test {
protected:
    void SetUp() override { ResetLibrary(); }
    void TearDown() override { ResetLibrary(); }
    static void ResetLibrary()
    {
        if (Lib::IsInited())
            Lib::ForceUnInit();
    }
    static EngineHandle StartOne()
    {
        EngineHandle h = -1;
        EXPECT_EQ(Lib::Start(&h), ENH_OK);
        return h;
    }
};

} // namespace frame_test
