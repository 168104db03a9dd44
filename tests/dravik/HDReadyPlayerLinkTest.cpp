// The HD enhancement library inside the player: initialised at load and
// uninitialised at unload without a line of output, and none of its names
// exported.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "HDTestSupport.h"

namespace {

TEST(HDReadyInPlayer, LoadsAndUnloadsSilentlyAndExportsNothing)
{
    void* player = nullptr;
    const std::string log = hd_test::Captured([&] {
        player = dlopen(TAVLO_PLAYER_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(player, nullptr) << dlerror();
        for (const char* name : {"MIVO_HDReady_Init", "MIVO_HDReady_UnInit", "MIVO_HDReady_Start",
                                 "MIVO_HDReady_SetEnhanceGrade", "MIVO_HDReady_Yuv420",
                                 "sharpenCenterTable"})
            EXPECT_EQ(dlsym(player, name), nullptr) << name;
        EXPECT_EQ(dlclose(player), 0);
    });
    EXPECT_EQ(log, "");
}

} // namespace
