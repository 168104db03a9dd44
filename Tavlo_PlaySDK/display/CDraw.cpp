#include "display/CDraw.h"

#include <chrono>
#include <thread>

#include "display/PictureCopy.h"
#include "platform/window/Window.h"

namespace tavlo {

namespace {

using namespace platform::ddraw;

constexpr auto kReleasePause = std::chrono::milliseconds(40);
constexpr uint32_t kOffscreenFlags = kSdCaps | kSdHeight | kSdWidth | kSdPixelFormat;
constexpr uint32_t kOffscreenCaps = kCapsOffscreenPlain | kCapsVideoMemory;
// No picture that the decoder wrapper hands on is larger: a size beyond it can come only
// from a stream's or file's header, and surfaces of that size (up to a gigabyte and a
// half each) would hold no picture.
constexpr int32_t kLargestPictureWidth = 4096;
constexpr int32_t kLargestPictureHeight = 2048;

// Asks the window (the primary surface): once per picture, in the present.
bool Lost(const std::shared_ptr<Surface>& surface)
{
    return surface->IsLost() == kErrSurfaceLost;
}

// As the last present found it: a lock asks no window.
bool KnownLost(const std::shared_ptr<Surface>& surface)
{
    return surface->IsLostKnown() == kErrSurfaceLost;
}

template <typename Ptr>
uint64_t IdOf(const Ptr& object)
{
    return object ? object->Id() : 0;
}

// The pause after a release, with the presenter's lock let go meanwhile (one level of
// it: a drawing callback that releases runs inside a present, which holds it too).
void PauseUnlocked(std::unique_lock<std::recursive_mutex>& lock)
{
    lock.unlock();
    std::this_thread::sleep_for(kReleasePause);
    lock.lock();
}

// The part of the surface that a zoom (thousandths of the picture) shows; false for a
// zoom beyond the picture, empty or inverted, which shows nothing.
bool ZoomedPart(const TavloRect& zoom, const TavloRect& surface, TavloRect& part)
{
    // 64-bit products: a zoom rectangle of any size converts without overflow.
    const int64_t w = surface.right;
    const int64_t h = surface.bottom;
    const int64_t left = zoom.left * w / 1000;
    const int64_t top = zoom.top * h / 1000;
    const int64_t right = zoom.right * w / 1000;
    const int64_t bottom = zoom.bottom * h / 1000;
    if (top >= h || bottom > h || left >= w || right > w)
        return false;
    if (left < 0 || top < 0 || right <= left || bottom <= top)
        return false;
    part = TavloRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    return true;
}

// Whether the copy would take the picture's bytes unchanged into every byte that a
// blit of the surface reads: settings that change nothing, the surface's own size, and
// even sides (an odd one leaves a chroma column or row of the surface uncopied).
bool TakenUnchanged(const PictureView& picture, const SurfaceView& surface, int32_t bright,
                    int32_t contrast)
{
    return BrightnessOffset(bright) == 0 && ContrastGain(contrast) == 8 && picture.pY &&
           picture.pU && picture.pV && picture.nStride >= picture.nWidth &&
           picture.ChromaStride() >= picture.nWidth / 2 && picture.nWidth == surface.width &&
           picture.nHeight == surface.height && picture.nWidth % 2 == 0 &&
           picture.nHeight % 2 == 0 && surface.width > 0 && surface.height > 0;
}

// Whether the present converts the surface at its own size, with no scaler: into the
// drawing surface for the drawing callbacks, else when what is shown (the surface or its
// zoomed part) is as large as the target.
bool ConvertedAtSize(const TavloRect* zoom, const TavloRect& target, const SurfaceView& surface,
                     bool drawing)
{
    if (drawing)
        return true;
    TavloRect from{0, 0, surface.width, surface.height};
    if (zoom && !ZoomedPart(*zoom, from, from))
        return true; // nothing is shown
    return from.right - from.left == target.right - target.left &&
           from.bottom - from.top == target.bottom - target.top;
}

} // namespace

CDraw::CDraw() : CDraw(LoadedMonitors()) {}

CDraw::CDraw(const MonitorLayout& monitors) : m_Monitors(monitors) {}

CDraw::~CDraw() = default;

int32_t CDraw::Pitch() const
{
    std::lock_guard lock(m_csObjects);
    return m_pLockedSurface ? m_nLockedPitch : m_nPitch;
}

CDraw::ObjectIds CDraw::Objects() const
{
    std::lock_guard lock(m_csObjects);
    return ObjectIds{IdOf(m_pDirectDraw), IdOf(m_pPrimary), IdOf(m_pClipper),
                     IdOf(m_pPictureSurface), IdOf(m_pDrawSurface)};
}

int32_t CDraw::FindMonitor(TAVLO_HWND window, Guid& guid)
{
    TavloRect rect{};
    platform::GetWindowRect(window, rect);
    if (m_Monitors.Count() < 2)
        return 0;
    TavloRect monitor{};
    m_nMonitor = MonitorHolding(m_Monitors, rect, &monitor);
    if (m_nMonitor < 0) {
        // Straddling two monitors: the default device, whose origin is the screen's.
        m_nMonitorTop = 0;
        m_nMonitorLeft = 0;
        return 0;
    }
    guid = m_Monitors.DeviceGuid(m_nMonitor);
    m_nMonitorTop = monitor.top;
    m_nMonitorLeft = monitor.left;
    return 1;
}

int32_t CDraw::Init(TAVLO_HWND window, int32_t width, int32_t height)
{
    ObjectsLock lock(m_csObjects);
    if (window != m_hWnd) {
        ReleaseObjects();
        PauseUnlocked(lock);
    }
    return SetUp(window, width, height);
}

int32_t CDraw::SetUp(TAVLO_HWND window, int32_t width, int32_t height)
{
    if (m_bInited)
        return 1;
    if (!m_pDirectDraw) {
        Guid guid{};
        const int32_t found = FindMonitor(window, guid);
        if (Device::Create(found ? &guid : nullptr, m_pDirectDraw) != kOk) {
            m_pDirectDraw.reset();
            return 0;
        }
        // A primary surface belongs to the device that made it.
        m_pPrimary.reset();
        if (m_pDirectDraw->SetCooperativeLevel(window, kCoopNormal) != kOk)
            return 0;
    }
    if (!m_pPrimary) {
        SurfaceDesc desc{};
        desc.flags = kSdCaps;
        desc.caps = kCapsPrimarySurface | kCapsVideoMemory;
        if (m_pDirectDraw->CreateSurface(desc, m_pPrimary) != kOk) {
            m_pPrimary.reset();
            return 0;
        }
    }
    if (!m_pClipper && m_pDirectDraw->CreateClipper(0, m_pClipper) != kOk) {
        m_pClipper.reset();
        return 0;
    }
    if (m_pClipper->SetHWnd(0, window) != kOk) {
        m_pClipper.reset();
        return 0;
    }
    m_pPrimary->SetClipper(m_pClipper);
    // Off-screen surfaces that a failed set-up left at another size would take a copy
    // of this size past their end.
    if (m_pPictureSurface && (m_rcSurface.right != width || m_rcSurface.bottom != height)) {
        m_pPictureSurface.reset();
        m_pDrawSurface.reset();
    }
    if (!m_pPictureSurface && !CreateOffscreen(width, height))
        return 0;
    m_hWnd = window;
    m_bInited = 1;
    return 1;
}

int32_t CDraw::CreateOffscreen(int32_t width, int32_t height)
{
    if (m_pPictureSurface)
        return 1;
    if (!m_pDirectDraw || width > kLargestPictureWidth || height > kLargestPictureHeight)
        return 0;
    m_SurfaceDesc = SurfaceDesc{};
    m_SurfaceDesc.flags = kOffscreenFlags;
    m_SurfaceDesc.width = width;
    m_SurfaceDesc.height = height;
    m_SurfaceDesc.format = PixelFormat{kPfRgb, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    m_SurfaceDesc.caps = kOffscreenCaps;
    // Without a drawing surface the pictures are shown without the drawing callbacks.
    if (m_pDirectDraw->CreateSurface(m_SurfaceDesc, m_pDrawSurface) != kOk)
        m_pDrawSurface.reset();

    m_SurfaceDesc = SurfaceDesc{};
    m_SurfaceDesc.flags = kOffscreenFlags;
    m_SurfaceDesc.width = width;
    m_SurfaceDesc.height = height;
    m_SurfaceDesc.format = m_PictureFormat;
    m_SurfaceDesc.caps = kOffscreenCaps;
    if (m_pDirectDraw->CreateSurface(m_SurfaceDesc, m_pPictureSurface) != kOk) {
        m_pPictureSurface.reset();
        return 0;
    }
    if (m_pPictureSurface->GetSurfaceDesc(m_SurfaceDesc) != kOk ||
        m_pPictureSurface->Lock(nullptr, m_SurfaceDesc, kLockWait) != kOk ||
        m_pPictureSurface->Unlock(nullptr) != kOk)
        return 0;
    m_rcSurface = TavloRect{0, 0, width, height};
    m_nPitch = m_SurfaceDesc.pitch;
    return 1;
}

HeldObjects CDraw::Held()
{
    HeldObjects held;
    held.usable =
        m_pPictureSurface && m_pPrimary && !KnownLost(m_pPictureSurface) && !KnownLost(m_pPrimary);
    held.surface = m_rcSurface;
    held.window = m_hWnd;
    held.monitor = m_nMonitor;
    return held;
}

int32_t CDraw::LockSurface(TAVLO_HWND window, int32_t width, int32_t height, uint8_t** bits)
{
    if (!bits)
        return 0;
    ObjectsLock lock(m_csObjects);
    for (;;) {
        const RebuildDecision decision = DecideRebuild(Held(), window, width, height, m_Monitors);
        if (decision.rebuild == Rebuild::Nothing)
            break;
        if (Release(decision.rebuild))
            PauseUnlocked(lock);
        // Set up by another thread during the pause: decide again on what it made.
        if (m_bInited)
            continue;
        if (!SetUp(window, width, height)) {
            // After lost surfaces the lock is tried all the same, for this window; any
            // other failed rebuild forgets the window and gives no surface.
            if (!decision.lost) {
                m_hWnd = 0;
                return 0;
            }
            m_hWnd = window;
        }
        break;
    }
    return LockPicture(bits);
}

int32_t CDraw::LockPicture(uint8_t** bits)
{
    if (!m_pPictureSurface || !m_pPrimary)
        return 0;
    if (m_pPictureSurface->Lock(nullptr, m_SurfaceDesc, kLockWait) != kOk)
        return 0;
    m_pLockedSurface = m_pPictureSurface;
    m_nLockedPitch = m_SurfaceDesc.pitch;
    m_nLockedWidth = m_SurfaceDesc.width;
    m_nLockedHeight = m_SurfaceDesc.height;
    m_pLockedBits = m_SurfaceDesc.surface;
    *bits = m_SurfaceDesc.surface;
    return 1;
}

int32_t CDraw::UnlockSurface()
{
    std::lock_guard lock(m_csObjects);
    if (!m_pLockedSurface)
        return 0;
    const Result result = m_pLockedSurface->Unlock(nullptr);
    m_pLockedSurface.reset();
    return result == kOk ? 1 : 0;
}

bool CDraw::Release(Rebuild rebuild)
{
    switch (rebuild) {
    case Rebuild::Nothing:
        return false;
    case Rebuild::Offscreen:
        return ReleaseOffscreen(1);
    case Rebuild::Clipper:
        return ReleaseOffscreen(0);
    case Rebuild::Device:
        ReleaseObjects();
        return true;
    }
    return false;
}

bool CDraw::ReleaseOffscreen(int32_t release)
{
    if (!m_bInited)
        return false;
    if (release == 1 && m_pPictureSurface) {
        m_pPictureSurface.reset();
        m_pDrawSurface.reset();
        // With several devices the next set-up makes the device that holds the window.
        if (m_Monitors.Count() >= 2)
            m_pDirectDraw.reset();
    }
    m_bInited = 0;
    return true;
}

void CDraw::ReleaseObjects()
{
    m_pDrawSurface.reset();
    m_pPictureSurface.reset();
    m_pPrimary.reset();
    m_pClipper.reset();
    m_pDirectDraw.reset();
    m_bInited = 0;
}

int32_t CDraw::ReleaseAll()
{
    {
        std::lock_guard lock(m_csObjects);
        ReleaseObjects();
    }
    std::this_thread::sleep_for(kReleasePause);
    return 0;
}

void CDraw::RunDrawCallbacks(Surface& drawing, const TavloRect& size)
{
    if (drawing.GetDC(m_hDC) != kOk) {
        m_hDC = nullptr;
        return;
    }
    const TAVLO_HDC dc = m_hDC;
    {
        std::lock_guard draw(m_csDraw);
        if (m_pfnDrawFun)
            m_pfnDrawFun(m_nPort, dc, m_pDrawUser);
        if (m_pfnDrawFunEx)
            m_pfnDrawFunEx(m_nPort, dc, size.right, size.bottom, m_pDrawUser);
    }
    drawing.ReleaseDC(dc);
    m_hDC = nullptr;
}

int32_t CDraw::Present(const TavloRect* zoom, TavloRect& target, int32_t waitVerticalBlank)
{
    return PresentFrom(nullptr, zoom, target, waitVerticalBlank);
}

int32_t CDraw::PresentPicture(const PictureView& picture, int32_t bright, int32_t contrast,
                              const TavloRect* zoom, TavloRect& target, int32_t waitVerticalBlank)
{
    SurfaceView surface;
    {
        std::lock_guard lock(m_csObjects);
        if (!m_pLockedSurface)
            return 0;
        surface = SurfaceView{m_pLockedBits, m_nLockedWidth, m_nLockedHeight, m_nLockedPitch};
    }
    const Yuv420Planes planes{picture.pY, picture.pU, picture.pV, size_t(picture.nStride),
                              size_t(picture.ChromaStride())};
    const bool direct = TakenUnchanged(picture, surface, bright, contrast) &&
                        ConvertedAtSize(zoom, target, surface,
                                        m_bDrawEnabled.load(std::memory_order_acquire));
    if (!direct)
        CopyPictureToSurface(picture, surface, bright, contrast);
    UnlockSurface();
    return PresentFrom(direct ? &planes : nullptr, zoom, target, waitVerticalBlank);
}

int32_t CDraw::PresentFrom(const Yuv420Planes* planes, const TavloRect* zoom, TavloRect& target,
                           int32_t waitVerticalBlank)
{
    std::lock_guard lock(m_csObjects);
    if (!m_pPictureSurface || !m_pPrimary || Lost(m_pPrimary) || KnownLost(m_pPictureSurface))
        return 0;
    // Held to the end: a drawing callback may release or set up the presenter (a display
    // release or a play call from inside it), which must not free what this present uses.
    const std::shared_ptr<Surface> primary = m_pPrimary;
    const std::shared_ptr<Surface> picture = m_pPictureSurface;
    const std::shared_ptr<Surface> drawing = m_pDrawSurface;
    const TavloRect surface = m_rcSurface;
    target.left -= m_nMonitorLeft;
    target.right -= m_nMonitorLeft;
    target.top -= m_nMonitorTop;
    target.bottom -= m_nMonitorTop;
    if (waitVerticalBlank && m_pDirectDraw)
        m_pDirectDraw->WaitForVerticalBlank(kWaitVbBlockBegin, nullptr);

    // Planes for another size than the surface's (a set-up in between) are not used.
    if (planes && (surface.right != m_nLockedWidth || surface.bottom != m_nLockedHeight))
        planes = nullptr;
    Surface* source = picture.get();
    if (m_bDrawEnabled.load(std::memory_order_acquire) && drawing) {
        if (planes)
            drawing->BltPlanes(&surface, *planes, surface.right, surface.bottom, nullptr, kBltWait);
        else
            drawing->Blt(&surface, picture.get(), nullptr, kBltWait);
        RunDrawCallbacks(*drawing, surface);
        source = drawing.get();
        planes = nullptr;
    }

    TavloRect from{};
    if (zoom && !ZoomedPart(*zoom, surface, from))
        return 1;
    const TavloRect* part = zoom ? &from : nullptr;
    if (planes)
        primary->BltPlanes(&target, *planes, surface.right, surface.bottom, part, kBltWait);
    else
        primary->Blt(&target, source, part, kBltWait);
    return 1;
}

void CDraw::SetDrawFun(DrawFun function, TAVLO_USER user, int32_t port)
{
    std::lock_guard lock(m_csDraw);
    m_pfnDrawFun = function;
    Registered(user, port);
}

void CDraw::SetDrawFunEx(DrawFunEx function, TAVLO_USER user, int32_t port)
{
    std::lock_guard lock(m_csDraw);
    m_pfnDrawFunEx = function;
    Registered(user, port);
}

void CDraw::Registered(TAVLO_USER user, int32_t port)
{
    // Both callbacks get the user value of the later registration.
    m_pDrawUser = user;
    m_nPort = port;
    m_bDrawEnabled.store(m_pfnDrawFun || m_pfnDrawFunEx ? 1 : 0, std::memory_order_release);
}

} // namespace tavlo
