// The stabilization library inside the player: brought up at load after the
// defog library, taken down at unload, silent throughout, and none of its names
// exported from the shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "HazeRemoveApi.h"
#include "VideoStabApi.h"
#include "VideoStabTestSupport.h"
#include "ports/Lifecycle.h"

namespace {

TEST(VideoStabInPlayer, LoadingInitialisesTheLibrary)
{
    const std::string log = stab_test::Captured([] { tavlo::LibraryLoad(); });
    EXPECT_EQ(log, "");
    // Both libraries are up: a second Init is refused.
    stab_test::Captured([] {
        EXPECT_EQ(MIVO_HazeRemove_Init(), ENH_ERR_ALREADY);
        EXPECT_EQ(MIVO_VideoStab_Init(), ENH_ERR_ALREADY);
    });
    EngineHandle h = -1;
    EXPECT_EQ(MIVO_VideoStab_Start(&h), ENH_OK);
    EXPECT_EQ(h, 0);
}

TEST(VideoStabInPlayer, LoadsAndUnloadsSilentlyAndExportsNothing)
{
    testing::internal::CaptureStderr();
    const std::string log = stab_test::Captured([] {
        void* player = dlopen(TAVLO_PLAYER_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(player, nullptr) << dlerror();
        for (const char* name : {"MIVO_VideoStab_Init", "MIVO_VideoStab_UnInit",
                                 "MIVO_VideoStab_Start", "MIVO_VideoStab_SetStabLevel",
                                 "MIVO_VideoStab_Yuv420"})
            EXPECT_EQ(dlsym(player, name), nullptr) << name;
        EXPECT_EQ(dlclose(player), 0);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log, "");
}

} // namespace
