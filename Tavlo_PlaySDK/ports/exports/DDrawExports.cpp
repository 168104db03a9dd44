// Exports that bring the display and sound objects of every port up and down.

#include "ports/PlayerPort.h"
#include "Tavlo_PlaySDK.h"

using namespace tavlo;

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_InitDDraw(TAVLO_HWND hWnd)
{
    // Port 128, the talk-back output, included.
    for (uint32_t i = 0; i < kPortTableSize; ++i) {
        PlayerPort& port = g_PlayerPorts[i];
        port.m_View.m_hWnd.store(hWnd, std::memory_order_release);
        port.m_Sound.Init();
    }
    return 1;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_RealeseDDraw(void)
{
    for (uint32_t i = 0; i < kPortTableSize; ++i) {
        PlayerPort& port = g_PlayerPorts[i];
        port.m_Draw.ReleaseAll();
        port.m_Sound.Teardown();
        // Closed; the next zoom or zoomed picture opens it again.
        port.m_View.m_hZoomMutex.Close();
    }
    return 1;
}
