// The enhancement switches and levels of a port: defog, video stabilization and HD
// enhancement. The switches act at the next decoded picture; a level is stored and
// passed on at once to an engine that the port holds, else to the engine when it
// starts. None needs an open file, a stream or a play thread.

#include "ports/PortAccess.h"
#include "Tavlo_PlaySDK.h"

using namespace tavlo;

namespace {

TAVLO_BOOL SetSwitch(uint32_t nPort, std::atomic<int32_t> CVideoDecoder::*flag, int32_t on)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        (p.m_VideoDecoder.*flag).store(on);
        return 1;
    });
}

TAVLO_BOOL SetLevel(uint32_t nPort, int32_t nLevel, void (CVideoDecoder::*setter)(int32_t))
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        (p.m_VideoDecoder.*setter)(nLevel); // 1 whatever the library answers
        return 1;
    });
}

} // namespace

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StartDefog(uint32_t nPort)
{
    return SetSwitch(nPort, &CVideoDecoder::m_bDefog, 1);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetDefogLevel(uint32_t nPort, int32_t nLevel)
{
    return SetLevel(nPort, nLevel, &CVideoDecoder::SetDefogLevel);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StoptDefog(uint32_t nPort)
{
    return SetSwitch(nPort, &CVideoDecoder::m_bDefog, 0);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StartVideoStab(uint32_t nPort)
{
    return SetSwitch(nPort, &CVideoDecoder::m_bStab, 1);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetVideoStabLevel(uint32_t nPort, int32_t nLevel)
{
    return SetLevel(nPort, nLevel, &CVideoDecoder::SetStabLevel);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopVideoStab(uint32_t nPort)
{
    return SetSwitch(nPort, &CVideoDecoder::m_bStab, 0);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StartHDReady(uint32_t nPort)
{
    return SetSwitch(nPort, &CVideoDecoder::m_bHDReady, 1);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetHDReadyLevel(uint32_t nPort, int32_t nLevel)
{
    return SetLevel(nPort, nLevel, &CVideoDecoder::SetHDLevel);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopHDReady(uint32_t nPort)
{
    return SetSwitch(nPort, &CVideoDecoder::m_bHDReady, 0);
}
