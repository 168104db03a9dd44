#pragma once
// The port's presenter: a picture surface the play thread copies each picture into,
// stretched onto the window (or a zoomed part of it), optionally through a drawing
// surface on which the client's drawing callbacks paint.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"
#include "decode/PictureView.h"
#include "display/Monitors.h"
#include "display/Rebuild.h"
#include "platform/display/DirectDraw.h"

namespace tavlo {

class CDraw {
public:
    // Chooses its display device among those recorded at load.
    CDraw();
    // Chooses among the devices of this layout, which must outlive the presenter.
    explicit CDraw(const MonitorLayout& monitors);
    virtual ~CDraw();
    CDraw(const CDraw&) = delete;
    CDraw& operator=(const CDraw&) = delete;

    // Sets the objects up for the window and picture size: 1 when ready, else 0. For
    // another window than the last, everything is released first (a 40 ms pause).
    int32_t Init(TAVLO_HWND window, int32_t width, int32_t height);
    // Makes again what is lost or changed (the one rebuild DecideRebuild chooses, which
    // pauses 40 ms), then locks the picture surface: 1 with its first byte in *bits (rows
    // Pitch() bytes apart), else 0.
    int32_t LockSurface(TAVLO_HWND window, int32_t width, int32_t height, uint8_t** bits);
    int32_t UnlockSurface();
    // Stretches the picture, or the zoomed part (thousandths of the picture), over the
    // target's screen rectangle, which becomes device coordinates in place. 1 when
    // blitted or when the zoom lies beyond the picture; 0 when a surface is missing or lost.
    int32_t Present(const TavloRect* zoom, TavloRect& target, int32_t waitVerticalBlank);
    // After a lock: copies the picture into the locked surface with the brightness and
    // contrast settings (CopyPictureToSurface at the surface's size), unlocks it and
    // presents it as Present does. A picture whose bytes the copy would take unchanged
    // into what the present reads (neutral settings, even sides, the surface's size) is
    // converted straight from its planes instead, in one pass without the copy; the
    // surface then keeps its last bytes. 0 when no surface is locked, else Present's.
    int32_t PresentPicture(const PictureView& picture, int32_t bright, int32_t contrast,
                           const TavloRect* zoom, TavloRect& target, int32_t waitVerticalBlank);
    // Releases every object, then pauses 40 ms. Always 0.
    int32_t ReleaseAll();
    void SetDrawFun(DrawFun function, TAVLO_USER user, int32_t port);
    void SetDrawFunEx(DrawFunEx function, TAVLO_USER user, int32_t port);

    // Bytes per luma row of the picture surface, for the picture copy: between a lock
    // and its unlock, that of the surface the lock gave out.
    int32_t Pitch() const;

    // Serial numbers of the current objects (0 for none), to tell what a rebuild replaced.
    struct ObjectIds {
        uint64_t device = 0;
        uint64_t primary = 0;
        uint64_t clipper = 0;
        uint64_t picture = 0;
        uint64_t drawing = 0;
    };
    ObjectIds Objects() const;

private:
    using ObjectsLock = std::unique_lock<std::recursive_mutex>;

    // All under m_csObjects.
    HeldObjects Held();
    // Set-up for the window once any release for it is done: Init past its window test.
    int32_t SetUp(TAVLO_HWND window, int32_t width, int32_t height);
    int32_t FindMonitor(TAVLO_HWND window, platform::ddraw::Guid& guid);
    int32_t CreateOffscreen(int32_t width, int32_t height);
    // The releases; true when the 40 ms pause is due.
    bool Release(Rebuild rebuild);
    bool ReleaseOffscreen(int32_t release);
    void ReleaseObjects();
    int32_t LockPicture(uint8_t** bits);
    // Present with the picture surface's pixels, or with these planes of a picture of
    // the surface's size in their place.
    int32_t PresentFrom(const platform::ddraw::Yuv420Planes* planes, const TavloRect* zoom,
                        TavloRect& target, int32_t waitVerticalBlank);

    void RunDrawCallbacks(platform::ddraw::Surface& drawing, const TavloRect& size);
    void Registered(TAVLO_USER user, int32_t port); // under m_csDraw

    const MonitorLayout& m_Monitors;

    // Guards every object and field below but the drawing callbacks: set-up, release,
    // lock, unlock and present never overlap, whichever thread calls them. The pause
    // after a release is taken with it let go.
    mutable std::recursive_mutex m_csObjects;

    int32_t m_nPitch = 0;
    int32_t m_bInited = 0;
    std::shared_ptr<platform::ddraw::Device> m_pDirectDraw;
    std::shared_ptr<platform::ddraw::Surface> m_pPrimary;
    std::shared_ptr<platform::ddraw::Surface> m_pPictureSurface;
    std::shared_ptr<platform::ddraw::Surface> m_pDrawSurface;
    std::shared_ptr<platform::ddraw::Clipper> m_pClipper;
    // The surface given out by the last lock, kept until its unlock, so that a release
    // in between never frees memory the copy is writing.
    std::shared_ptr<platform::ddraw::Surface> m_pLockedSurface;
    // Its pitch, size and first byte, which a set-up in between cannot change.
    int32_t m_nLockedPitch = 0;
    int32_t m_nLockedWidth = 0;
    int32_t m_nLockedHeight = 0;
    uint8_t* m_pLockedBits = nullptr;
    platform::ddraw::SurfaceDesc m_SurfaceDesc{};
    TAVLO_HWND m_hWnd = 0;
    const platform::ddraw::PixelFormat m_PictureFormat{platform::ddraw::kPfFourCC, platform::ddraw::kFourCCYV12, 0, 0, 0, 0, 0};
    TavloRect m_rcSurface{};
    TAVLO_HDC m_hDC = nullptr;
    // Entry of m_Monitors of the device in use; -1 for the default device chosen for a
    // window that lies wholly on no monitor.
    int32_t m_nMonitor = 0;
    int32_t m_nMonitorTop = 0;
    int32_t m_nMonitorLeft = 0;

    std::recursive_mutex m_csDraw; // the drawing callbacks: registration and calls
    DrawFun m_pfnDrawFun = nullptr;
    DrawFunEx m_pfnDrawFunEx = nullptr;
    TAVLO_USER m_pDrawUser = 0;
    int32_t m_nPort = 0;
    std::atomic<int32_t> m_bDrawEnabled{0};
};

} // namespace tavlo
