// Exports that concern the library as a whole or a port's availability, and the
// exported names that do nothing.

#include "ports/PortAccess.h"
#include "ports/ProcessSettings.h"
#include "Tavlo_PlaySDK.h"

using namespace tavlo;

TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetSdkVersion(void)
{
    return 16;
}

TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetLastError(uint32_t nPort)
{
    return WithPort(nPort, -1, [](PlayerPort& p) { return p.m_Id.m_nLastError; });
}

TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_AutoSync(int32_t bSync)
{
    // One value for the whole process, not per port. It is also the result, so a returned 0 echoes
    // the argument and is no failure.
    g_bAutoSync = bSync;
    return bSync;
}

TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_SetDecoderMode(int32_t nMode)
{
    g_nDecoderMode = nMode;
    return nMode;
}

TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetFreePort(void)
{
    // The lowest port that is not open wins. Nothing is reserved: a second call gives the same
    // number until that port is opened. -1 means that every client port is open.
    for (uint32_t i = 0; i < kClientPortCount; ++i)
        if (g_PlayerPorts[i].m_Stream.m_bOpen.load(std::memory_order_acquire) == 0)
            return int32_t(i);
    return -1;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_IsFreePort(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) {
        return p.m_Stream.m_bOpen.load(std::memory_order_acquire) == 0 ? 1 : 0;
    });
}
