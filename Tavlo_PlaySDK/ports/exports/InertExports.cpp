// Exported names that do nothing: each returns its fixed result whatever it is given.

#include "Tavlo_PlaySDK.h"

// The 1 does not mean that a mode was set: nothing is stored, and Tavlo_MP4Play_GetOverlayMode
// goes on answering 0.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetOverlayMode(uint32_t, int32_t, uint32_t)
{
    return 1;
}

TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetOverlayMode(uint32_t)
{
    return 0;
}

TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetColorKey(uint32_t)
{
    return 0;
}

// 0 whatever count went to Tavlo_MP4Play_SetDisplayBuf, which keeps nothing.
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetDisplayBuf(uint32_t)
{
    return 0;
}

// Answers 0, while Tavlo_MP4Play_RefreshPlay answers 1.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_Refresh(uint32_t)
{
    return 0;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_RefreshPlay(uint32_t)
{
    return 1;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetAudioMode(uint32_t)
{
    return 1;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopRecord(uint32_t)
{
    return 1;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetDisplayBuf(uint32_t, uint32_t)
{
    return 1;
}

// The string is never read, so null is accepted and no file is created.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StartRecord(uint32_t, const char*)
{
    return 1;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopVideoAnalysis(uint32_t, int32_t)
{
    return 1;
}
