// The defog library inside the player: initialised at load and uninitialised at
// unload without a line of output, and none of its names exported.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "HazeTestSupport.h"

namespace {

TEST(HazeRemoveInPlayer, LoadsAndUnloadsSilentlyAndExportsNothing)
{
    void* player = nullptr;
    const std::string log = haze_test::Captured([&] {
        player = dlopen(TAVLO_PLAYER_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(player, nullptr) << dlerror();
        for (const char* name :
             {"MIVO_HazeRemove_Init", "MIVO_HazeRemove_UnInit", "MIVO_HazeRemove_Start",
              "MIVO_HazeRemove_Stop", "MIVO_HazeRemove_SetDefogLevel", "MIVO_HazeRemove_Yuv420"})
            EXPECT_EQ(dlsym(player, name), nullptr) << name;
        EXPECT_EQ(dlclose(player), 0);
    });
    EXPECT_EQ(log, "");
}

} // namespace
