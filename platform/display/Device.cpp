/*
 * Creates display devices and the surfaces and clippers that belong to them, checking flags, sizes
 * and formats before anything is built. A device is a thin handle on a shared DeviceState: Create
 * fills in its screen area, SetCooperativeLevel its window, and CreateSurface passes the same
 * state to the surfaces, so a window found gone by one is known to the others. Failed requests
 * leave their out parameters unwritten.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/display/DeviceState.h"
#include "platform/display/DirectDraw.h"
#include "platform/display/MonitorLayout.h"
#include "platform/window/WindowBackend.h"

namespace tavlo::platform::ddraw {

namespace {

std::atomic<uint64_t> g_nextObjectId{1};

bool ValidOffscreenSize(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
}

bool IsYV12(const PixelFormat& f)
{
    return (f.flags & kPfFourCC) && f.fourCC == kFourCCYV12;
}

// The alpha mask is not looked at, so the format GetSurfaceDesc reports for an RGB32 surface,
// which has one, is accepted here too.
bool IsRgb32(const PixelFormat& f)
{
    return (f.flags & kPfRgb) && f.rgbBitCount == 32 && f.redMask == 0x00FF0000 &&
           f.greenMask == 0x0000FF00 && f.blueMask == 0x000000FF;
}

} // namespace

Object::Object() : m_id(g_nextObjectId.fetch_add(1)) {}

Result Clipper::SetHWnd(uint32_t flags, TAVLO_HWND window)
{
    if (flags != 0)
        return kErrInvalidParams;
    // The window is asked before the lock is taken, so m_mutex covers only the swap of the
    // binding. Window 0 skips the check and stores a null backend, which a primary blit answers
    // with kErrNoClipper.
    const platform::WindowBackend* backend = platform::ChooseWindowBackend(window);
    if (window != 0 && (!backend || !backend->alive(window)))
        return kErrInvalidParams;
    std::lock_guard lock(m_mutex);
    m_bound = Binding{window, window != 0 ? backend : nullptr};
    return kOk;
}

Clipper::Binding Clipper::Bound() const
{
    std::lock_guard lock(m_mutex);
    return m_bound;
}

Result Device::Create(const Guid* guid, std::shared_ptr<Device>& device)
{
    const std::vector<TavloRect> monitors = CurrentMonitors();
    auto state = std::make_shared<DeviceState>();
    if (guid) {
        size_t index = 0;
        // The GUID lookup is a separate call from the one that copied the layout, so the index is
        // checked against that copy before use.
        if (!MonitorIndexOf(*guid, index) || index >= monitors.size())
            return kErrNoDevice;
        state->screen = monitors[index];
    } else {
        // The default device stands for the whole screen, origin included.
        const TavloRect box = BoundingRect(monitors);
        state->screen = TavloRect{0, 0, box.right, box.bottom};
    }
    device = std::make_shared<Device>(std::move(state));
    return kOk;
}

Device::Device(std::shared_ptr<DeviceState> state) : m_state(std::move(state)) {}

Result Device::SetCooperativeLevel(TAVLO_HWND window, uint32_t flags)
{
    if (flags != kCoopNormal)
        return kErrUnsupported;
    // The backend goes in before the window because CheckWindow loads them in the opposite order:
    // once it sees the new window, the matching backend is already there.
    m_state->backend.store(platform::ChooseWindowBackend(window));
    m_state->window.store(window);
    return kOk;
}

Result Device::CreateSurface(const SurfaceDesc& desc, std::shared_ptr<Surface>& surface)
{
    if (!(desc.flags & kSdCaps))
        return kErrInvalidParams;
    if (desc.caps & kCapsPrimarySurface) {
        if (desc.flags & (kSdWidth | kSdHeight | kSdPixelFormat))
            return kErrInvalidParams;
        const TavloRect& s = m_state->screen;
        surface = std::make_shared<Surface>(m_state, Surface::Kind::Primary, s.right - s.left,
                                            s.bottom - s.top);
        return kOk;
    }
    const uint32_t sized = kSdWidth | kSdHeight | kSdPixelFormat;
    // All three of width, height and pixel format must be flagged; the mask comparison refuses a
    // description with only some of them.
    if (!(desc.caps & kCapsOffscreenPlain) || (desc.flags & sized) != sized)
        return kErrInvalidParams;
    if (!ValidOffscreenSize(desc.width, desc.height))
        return kErrInvalidParams;
    Surface::Kind kind;
    if (IsYV12(desc.format))
        kind = Surface::Kind::YV12;
    else if (IsRgb32(desc.format))
        kind = Surface::Kind::Rgb32;
    else
        return kErrUnsupported;
    surface = std::make_shared<Surface>(m_state, kind, desc.width, desc.height);
    return kOk;
}

Result Device::CreateClipper(uint32_t flags, std::shared_ptr<Clipper>& clipper)
{
    if (flags != 0)
        return kErrInvalidParams;
    clipper = std::make_shared<Clipper>();
    return kOk;
}

Result Device::WaitForVerticalBlank(uint32_t flags, void* event)
{
    if (flags != kWaitVbBlockBegin || event)
        return kErrUnsupported;
    using clock = std::chrono::steady_clock;
    constexpr auto period = std::chrono::nanoseconds(1'000'000'000 / 60);
    const auto now = clock::now().time_since_epoch();
    // Rounds up to the next multiple of the period on the steady clock, so callers share one beat.
    // At 40,000,000 ns the division gives 2, and the sleep ends at 3 x 16,666,666 = 49,999,998 ns.
    std::this_thread::sleep_until(clock::time_point((now / period + 1) * period));
    return kOk;
}

Result Device::GetCaps(Caps* driverCaps, Caps* emulationCaps)
{
    if (!driverCaps && !emulationCaps)
        return kErrInvalidParams;
    const Caps caps{kCapsBlt | kCapsBltFourCC, kFxShrinkX | kFxShrinkY | kFxStretchX | kFxStretchY};
    if (driverCaps)
        *driverCaps = caps;
    if (emulationCaps)
        *emulationCaps = caps;
    return kOk;
}

} // namespace tavlo::platform::ddraw
