#include "ports/Lifecycle.h"

#include <cstdlib>
#include <mutex>

#include "HDReadyApi.h"
#include "HazeRemoveApi.h"
#include "VideoStabApi.h"
#include "display/Monitors.h"
#include "ports/PlayerPort.h"

namespace tavlo {

namespace {
void DestroyPortTable()
{
    g_PlayerPorts.Destroy();
}

void DetachAtExit()
{
    OnProcessDetach();
}
} // namespace

void LibraryLoad()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_PlayerPorts.Construct();
        std::atexit(DestroyPortTable);
        OnProcessAttach();
        std::atexit(DetachAtExit);
    });
}

int OnProcessAttach()
{
    EnumerateMonitors();
    for (uint32_t i = 0; i < kPortTableSize; ++i)
        g_PlayerPorts[i].SetDefaults(int32_t(i));
    MIVO_HazeRemove_Init();
    MIVO_VideoStab_Init();
    MIVO_HDReady_Init();
    return 1;
}

void OnProcessDetach()
{
    for (uint32_t i = 0; i < kPortTableSize; ++i) {
        g_PlayerPorts[i].m_Draw.ReleaseAll();
        g_PlayerPorts[i].m_Sound.Teardown();
        g_PlayerPorts[i].m_View.m_hZoomMutex.Close();
    }
    MIVO_HazeRemove_UnInit();
    MIVO_VideoStab_UnInit();
    MIVO_HDReady_UnInit();
}

} // namespace tavlo
