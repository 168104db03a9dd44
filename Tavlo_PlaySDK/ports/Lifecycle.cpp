#include "ports/Lifecycle.h"

#include <mutex>

#include "HDReadyApi.h"
#include "HazeRemoveApi.h"
#include "VideoStabApi.h"
#include "display/Monitors.h"
#include "ports/PlayerPort.h"

// The C++ runtime's exit list, on which every handler belongs to a shared object
// and runs when that object is unloaded (dlclose) or at exit, whichever is first.
extern "C" int __cxa_atexit(void (*handler)(void*), void* arg, void* dso);
extern "C" __attribute__((visibility("hidden"))) void* __dso_handle;

namespace tavlo {

namespace {
void DestroyPortTable(void*)
{
    g_PlayerPorts.Destroy();
}

void DetachAtExit(void*)
{
    OnProcessDetach();
}

// Registered with this library's handle, as its static objects' destructors are:
// std::atexit leaves that to the atexit the library is linked with, and one that
// a sanitizer's runtime supplies keeps the handler until the process exits, after
// a dlclose has unmapped it.
void AtUnload(void (*handler)(void*))
{
    __cxa_atexit(handler, nullptr, &__dso_handle);
}
} // namespace

void LibraryLoad()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_PlayerPorts.Construct();
        AtUnload(DestroyPortTable);
        OnProcessAttach();
        AtUnload(DetachAtExit);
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
