// Picture settings of a port: brightness, contrast, saturation and hue, 1 to 17.
// Brightness and contrast act when a picture is copied for display; saturation and
// hue are only stored.

#include "Tavlo_PlaySDK.h"
#include "ports/PlayerPort.h"

using namespace tavlo;

namespace {
bool ValidSetting(int32_t value)
{
    // One unsigned comparison checks both ends of the range: 1 becomes 0 and 17 becomes 16, which
    // pass, while 18 becomes 17 and 0 wraps round to 4294967295, which fail. Negative values turn
    // into large numbers in the same way and fail too.
    return uint32_t(value) - 1u <= 16u;
}

// One setting of a port, stored when it lies from 1 to 17.
TAVLO_BOOL StoreSetting(uint32_t nPort, int32_t nValue, std::atomic<int32_t> PlayerPort::*setting)
{
    PlayerPort* p = ClientPort(nPort);
    if (!p || !ValidSetting(nValue))
        return 0;
    (p->*setting).store(nValue);
    return 1;
}
} // namespace

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ChangeBright(uint32_t nPort, int32_t nValue)
{
    return StoreSetting(nPort, nValue, &PlayerPort::m_nBright);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ChangeContrast(uint32_t nPort, int32_t nValue)
{
    return StoreSetting(nPort, nValue, &PlayerPort::m_nContrast);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetColor(uint32_t nPort, uint32_t nRegionNum,
                                                       int32_t nBrightness, int32_t nContrast,
                                                       int32_t nSaturation, int32_t nHue)
{
    (void)nRegionNum;
    PlayerPort* p = ClientPort(nPort);
    if (!p || !ValidSetting(nBrightness) || !ValidSetting(nContrast) || !ValidSetting(nSaturation) ||
        !ValidSetting(nHue))
        return 0;
    p->m_nBright = nBrightness;
    p->m_nContrast = nContrast;
    p->m_nSaturation = nSaturation;
    p->m_nHue = nHue;
    return 1;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetColor(uint32_t nPort, uint32_t nRegionNum,
                                                       int32_t* pBrightness, int32_t* pContrast,
                                                       int32_t* pSaturation, int32_t* pHue)
{
    (void)nRegionNum;
    PlayerPort* p = ClientPort(nPort);
    if (!p || !pBrightness || !pContrast || !pSaturation || !pHue)
        return 0;
    *pBrightness = p->m_nBright;
    *pContrast = p->m_nContrast;
    *pSaturation = p->m_nSaturation;
    *pHue = p->m_nHue;
    return 1;
}
