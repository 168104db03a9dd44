#include "ports/play/ShowSequence.h"

#include <chrono>

#include "platform/window/Window.h"
#include "ports/PlayerPort.h"
#include "ports/ProcessSettings.h"
#include "ports/RunStop.h"

namespace tavlo {

namespace {

constexpr int64_t kLockRetryMs = 4;
constexpr auto kLockRetryBound = std::chrono::milliseconds(250);

TAVLO_HWND TargetWindow(const PortView& view)
{
    return view.m_nRegion.load() != 0 ? view.m_hRegionWnd.load() : view.m_hWnd.load();
}

// Locks the picture surface for the picture: once, or for a step until a stop or the
// retry bound.
ShowResult Lock(PlayerPort& port, TAVLO_HWND window, SurfaceSize size, const RunStop* retryUntil)
{
    const auto giveUp = std::chrono::steady_clock::now() + kLockRetryBound;
    // The present writes the locked surface itself: its bits are not needed here.
    uint8_t* bits = nullptr;
    while (!port.m_Draw.LockSurface(window, size.width, size.height, &bits)) {
        if (retryUntil == nullptr)
            return ShowResult::NotShown;
        if (retryUntil->Asked())
            return ShowResult::Stopped;
        if (std::chrono::steady_clock::now() >= giveUp)
            return ShowResult::NotShown;
        retryUntil->Sleep(kLockRetryMs);
    }
    return ShowResult::Shown;
}

// The zoom rectangle to present with, null without a zoom. It is copied whole under the
// zoom mutex, which is let go before the blit: a drawing callback holds the presenter's
// locks while it zooms a port, so the mutex is never held while they are taken.
const TavloRect* Zoom(PortView& view, TavloRect& zoom)
{
    if (view.m_bZoom.load() == 0)
        return nullptr;
    auto zoomLock = view.m_hZoomMutex.Lock();
    zoom = view.m_rcZoom;
    return &zoom;
}

ShowResult Show(PlayerPort& port, const PictureView& picture, const RunStop* step)
{
    if (DisplayCallBack callback =
            port.m_Callbacks.m_pfnDisplayCallBack.load(std::memory_order_acquire))
        callback(port.m_Id.m_nPort, picture.pY, PictureBytes(picture), picture.nWidth,
                 picture.nHeight, picture.nOutputType, picture.pV, picture.pU);

    PortView& view = port.m_View;
    const TAVLO_HWND window = TargetWindow(view);
    platform::GetPresentRect(window, view.m_rcTarget);
    const SurfaceSize size = ShowSurfaceSize(g_nDecoderMode.load(), picture.nWidth,
                                             picture.nHeight,
                                             view.m_rcTarget.bottom - view.m_rcTarget.top);
    const ShowResult locked = Lock(port, window, size, step);
    if (locked != ShowResult::Shown)
        return locked;
    // The rectangle read above is the one presented: the present itself learns whether
    // the window still lives.
    TavloRect zoom{};
    port.m_Draw.PresentPicture(picture, port.m_Picture.m_nBright.load(),
                               port.m_Picture.m_nContrast.load(), Zoom(view, zoom),
                               view.m_rcTarget,
                               step != nullptr ? 0 : port.m_Picture.m_nPicQuality.load());
    return ShowResult::Shown;
}

} // namespace

void Mute(PlayerPort& port)
{
    port.m_Sound.Mute();
}

int32_t PictureBytes(const PictureView& picture)
{
    const int32_t bytes = int32_t(uint32_t(picture.nStride) * uint32_t(picture.nHeight) * 3u);
    return bytes / 2;
}

SurfaceSize ShowSurfaceSize(int32_t decoderMode, int32_t width, int32_t height,
                            int32_t targetHeight)
{
    if (decoderMode == 1) {
        if (targetHeight <= height / 4)
            return {width / 4, height / 4};
        if (targetHeight <= height / 2)
            return {width / 2, height / 2};
    }
    return {width, height};
}

ShowResult ShowPicture(PlayerPort& port, const PictureView& picture)
{
    return Show(port, picture, nullptr);
}

ShowResult ShowPictureForStep(PlayerPort& port, const PictureView& picture, const RunStop& stop)
{
    return Show(port, picture, &stop);
}

} // namespace tavlo
