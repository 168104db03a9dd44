// Display exports: the display and drawing callbacks, the vertical-blank switch, the
// picture size, the zoom and the second display region, and the capability bits.

#include <cpuid.h>

#include <algorithm>
#include <limits>

#include "platform/display/DirectDraw.h"
#include "ports/PortAccess.h"
#include "Tavlo_PlaySDK.h"

using namespace tavlo;

namespace {

// left + width can exceed 32 bits; such a rectangle lies beyond any picture.
int32_t ClampedSum(int32_t a, int32_t b)
{
    // Two 32-bit values cannot overflow a 64-bit sum. Clamping then turns 2147483647 + 1000 into
    // 2147483647, where a plain 32-bit addition would overflow.
    const int64_t sum = int64_t(a) + b;
    return int32_t(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

bool ProcessorHasMmx()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // CPUID leaf 1 reports MMX in bit 23 of EDX. __get_cpuid gives 0 when the processor lacks the
    // leaf, which counts as no MMX.
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & (1u << 23));
}

} // namespace

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetDisplayCallBack(uint32_t nPort,
                                                                 DisplayCallBack pDisplayCallBack)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        // Release order lets a thread that loads the pointer with acquire also see what the client
        // wrote before this call. Null is stored like any other value and so replaces an earlier
        // callback.
        p.m_Callbacks.m_pfnDisplayCallBack.store(pDisplayCallBack, std::memory_order_release);
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_RigisterDrawFun(uint32_t nPort, DrawFun pDrawFun,
                                                              TAVLO_USER nUser)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        // The function, its user value and the port number go to the draw object in one call; the
        // result is 1 for a null function too.
        p.m_Draw.SetDrawFun(pDrawFun, nUser, int32_t(nPort));
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_RigisterDrawFunEx(uint32_t nPort,
                                                                DrawFunEx pDrawFunEx,
                                                                TAVLO_USER nUser)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        p.m_Draw.SetDrawFunEx(pDrawFunEx, nUser, int32_t(nPort));
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetPicQuality(uint32_t nPort, int32_t bHighQuality)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        // The number is kept as given, not reduced to 0 or 1, so Tavlo_MP4Play_GetPictureQuality
        // hands the same one back.
        p.m_Picture.m_nPicQuality = bHighQuality;
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetPictureQuality(uint32_t nPort,
                                                                int32_t* pHighQuality)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        if (!pHighQuality)
            return 0;
        *pHighQuality = p.m_Picture.m_nPicQuality;
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetPictureSize(uint32_t nPort, int32_t* pWidth,
                                                             int32_t* pHeight)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        if (!pWidth || !pHeight)
            return 0;
        // Loaded once, so that width and height come from the same read even if the picture size
        // changes meanwhile.
        const PictureSize size = p.m_Stream.m_PictureSize.Load();
        *pWidth = size.width;
        *pHeight = size.height;
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_LocalZoom(uint32_t nPort, int32_t bEnable,
                                                        int32_t nLeft, int32_t nTop, int32_t nWidth,
                                                        int32_t nHeight)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        // These limits also apply when bEnable is 0. Each value is tested alone, not the sums:
        // left 900 with width 200 passes and gives a right edge of 1100.
        if (nLeft < 0 || nTop < 0 || nWidth > 1000 || nHeight > 1000)
            return 0;
        PortView& view = p.m_View;
        // Held until the lambda returns, so a thread that takes the same mutex sees the rectangle
        // and its switch change together.
        auto lock = view.m_hZoomMutex.Lock();
        // The rectangle is kept as edges, not as a size: left 100 with width 300 is stored as 100
        // and 400.
        view.m_rcZoom =
            TavloRect{nLeft, nTop, ClampedSum(nLeft, nWidth), ClampedSum(nTop, nHeight)};
        view.m_bZoom = bEnable;
        return 1;
    });
}

// Writes the same rectangle and switch as Tavlo_MP4Play_LocalZoom, so the later of the two calls
// wins. The rectangle is taken here as edges, without the limits checked there.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetDisplayRegion(uint32_t nPort, uint32_t nRegionNum,
                                                               const struct TavloRect* pSrcRect,
                                                               TAVLO_HWND hDestWnd,
                                                               int32_t bEnable)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        // The regions are 0 and 1. A rectangle is needed for switching off as well, since it is
        // copied in both cases.
        if (nRegionNum > 1 || !pSrcRect)
            return 0;
        PortView& view = p.m_View;
        auto lock = view.m_hZoomMutex.Lock();
        view.m_rcZoom = *pSrcRect;
        view.m_bZoom = bEnable;
        if (bEnable) {
            view.m_hRegionWnd = hDestWnd;
            view.m_nRegion = int32_t(nRegionNum);
        } else {
            // Switching off goes back to region 0 whatever number was given, and leaves
            // m_hRegionWnd unchanged.
            view.m_nRegion = 0;
        }
        return 1;
    });
}

TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetCaps(void)
{
    std::shared_ptr<platform::ddraw::Device> device;
    if (platform::ddraw::Device::Create(nullptr, device) != platform::ddraw::kOk)
        return 0;
    platform::ddraw::Caps caps{};
    if (device->GetCaps(&caps, nullptr) != platform::ddraw::kOk)
        return 0;
    struct Bit {
        bool set;
        int32_t value;
    };
    const Bit bits[] = {
        {(caps.caps & platform::ddraw::kCapsBlt) != 0, 2},
        {(caps.caps & platform::ddraw::kCapsBltFourCC) != 0, 4},
        {(caps.fxCaps & platform::ddraw::kFxShrinkX) != 0, 8},
        {(caps.fxCaps & platform::ddraw::kFxShrinkY) != 0, 16},
        {(caps.fxCaps & platform::ddraw::kFxStretchX) != 0, 32},
        {(caps.fxCaps & platform::ddraw::kFxStretchY) != 0, 64},
        {ProcessorHasMmx(), 128},
    };
    // Bit 0 marks an answered query, so 0 is left to mean that the device could not be created or
    // asked. A device with only kCapsBlt, on a processor with MMX, gives 1 + 2 + 128 = 131.
    int32_t result = 1;
    for (const Bit& b : bits)
        if (b.set)
            result |= b.value;
    return result;
}
