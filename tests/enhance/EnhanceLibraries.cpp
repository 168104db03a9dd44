// The enhancement libraries of a test program that runs without the player's load,
// initialised before the first test and uninitialised after the last.

#include <gtest/gtest.h>

#include "HDReadyApi.h"
#include "HazeRemoveApi.h"
#include "VideoStabApi.h"

namespace {

class Libraries : public testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(MIVO_HazeRemove_Init(), ENH_OK);
        ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK);
        ASSERT_EQ(MIVO_HDReady_Init(), ENH_OK);
    }
    void TearDown() override
    {
        MIVO_HazeRemove_UnInit();
        MIVO_VideoStab_UnInit();
        MIVO_HDReady_UnInit();
    }
};

[[maybe_unused]] testing::Environment* const g_libraries =
    testing::AddGlobalTestEnvironment(new Libraries);

} // namespace
