// Picture settings of a port: brightness, contrast, saturation and hue, 1 to 17.
// Brightness and contrast act when a picture is copied for display; saturation and
// hue are only stored.

#include "ports/PortAccess.h"
#include "Tavlo_PlaySDK.h"

using namespace tavlo;

namespace {
bool ValidSetting(int32_t value)
{
    // Unsigned wrapping lets one comparison test both ends: 0 becomes 4294967295 and fails, 1
    // becomes 0 and 17 becomes 16, which pass, and 18 becomes 17 and fails.
    return uint32_t(value) - 1u <= 16u;
}

// One setting of a port, stored when it lies from 1 to 17.
TAVLO_BOOL StoreSetting(uint32_t nPort, int32_t nValue, std::atomic<int32_t> PortPicture::*setting)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        // A value out of range is refused, not clamped, and the earlier setting stays.
        if (!ValidSetting(nValue))
            return 0;
        (p.m_Picture.*setting).store(nValue);
        return 1;
    });
}
} // namespace

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ChangeBright(uint32_t nPort, int32_t nValue)
{
    return StoreSetting(nPort, nValue, &PortPicture::m_nBright);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ChangeContrast(uint32_t nPort, int32_t nValue)
{
    return StoreSetting(nPort, nValue, &PortPicture::m_nContrast);
}

// The region number is ignored: a port has one set of settings for its whole picture.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetColor(uint32_t nPort, uint32_t nRegionNum,
                                                       int32_t nBrightness, int32_t nContrast,
                                                       int32_t nSaturation, int32_t nHue)
{
    (void)nRegionNum;
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        // All four values are checked before the first store, so a single bad one, say a hue of 0,
        // leaves every setting as it was.
        if (!ValidSetting(nBrightness) || !ValidSetting(nContrast) || !ValidSetting(nSaturation) ||
            !ValidSetting(nHue))
            return 0;
        PortPicture& picture = p.m_Picture;
        picture.m_nBright = nBrightness;
        picture.m_nContrast = nContrast;
        picture.m_nSaturation = nSaturation;
        picture.m_nHue = nHue;
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetColor(uint32_t nPort, uint32_t nRegionNum,
                                                       int32_t* pBrightness, int32_t* pContrast,
                                                       int32_t* pSaturation, int32_t* pHue)
{
    (void)nRegionNum;
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        // A caller that wants one setting must still pass all four pointers; with one of them
        // null, none of the others is written.
        if (!pBrightness || !pContrast || !pSaturation || !pHue)
            return 0;
        const PortPicture& picture = p.m_Picture;
        *pBrightness = picture.m_nBright;
        *pContrast = picture.m_nContrast;
        *pSaturation = picture.m_nSaturation;
        *pHue = picture.m_nHue;
        return 1;
    });
}
