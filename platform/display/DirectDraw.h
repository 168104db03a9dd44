#pragma once
// The display stand-in: display devices, surfaces, clippers and blits, shaped like the
// DirectDraw 7 objects the presenter drives. Objects are shared_ptr-owned; releasing
// one is dropping the last reference.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "TavloPlatform.h"
#include "platform/display/PixelBuffer.h"
#include "platform/display/Stretcher.h"

namespace tavlo::platform {
struct WindowBackend;
}

namespace tavlo::platform::ddraw {

using Result = int32_t;
inline constexpr Result kOk = 0;
inline constexpr Result kErrSurfaceLost = int32_t(0x887601C2u);
inline constexpr Result kErrSurfaceBusy = int32_t(0x887601AEu);
inline constexpr Result kErrNotLocked = int32_t(0x88760248u);
inline constexpr Result kErrInvalidRect = int32_t(0x88760096u);
inline constexpr Result kErrNoClipper = int32_t(0x8876024Au);
inline constexpr Result kErrNoDevice = int32_t(0x8876024Bu);
inline constexpr Result kErrWrongMode = int32_t(0x8876024Cu);
inline constexpr Result kErrNotAllowed = int32_t(0x8876024Du);
inline constexpr Result kErrGeneric = int32_t(0x80004005u);
inline constexpr Result kErrInvalidParams = int32_t(0x80070057u);
inline constexpr Result kErrUnsupported = int32_t(0x80004001u);

// Cooperative level, lock, blit and vertical-blank flags.
inline constexpr uint32_t kCoopNormal = 0x8;
inline constexpr uint32_t kLockWait = 0x1;
inline constexpr uint32_t kBltWait = 0x01000000;
inline constexpr uint32_t kWaitVbBlockBegin = 0x1;

// Surface description flags, pixel format flags and surface capabilities.
inline constexpr uint32_t kSdCaps = 0x1;
inline constexpr uint32_t kSdHeight = 0x2;
inline constexpr uint32_t kSdWidth = 0x4;
inline constexpr uint32_t kSdPixelFormat = 0x1000;
inline constexpr uint32_t kPfFourCC = 0x4;
inline constexpr uint32_t kPfRgb = 0x40;
inline constexpr uint32_t kFourCCYV12 = 0x32315659;
inline constexpr uint32_t kCapsOffscreenPlain = 0x40;
inline constexpr uint32_t kCapsPrimarySurface = 0x200;
inline constexpr uint32_t kCapsVideoMemory = 0x4000;

// Capability bits of GetCaps.
inline constexpr uint32_t kCapsBlt = 0x40;
inline constexpr uint32_t kCapsBltFourCC = 0x100;
inline constexpr uint32_t kFxShrinkX = 0x400;
inline constexpr uint32_t kFxShrinkY = 0x1000;
inline constexpr uint32_t kFxStretchX = 0x4000;
inline constexpr uint32_t kFxStretchY = 0x10000;

// Off-screen surfaces are at most this wide and high; so is a blit's destination.
inline constexpr int32_t kMaxSurfaceSide = 16384;

struct Guid {
    uint8_t bytes[16];
    bool operator==(const Guid&) const = default;
};

// A monitor: the handle of one entry of the current monitor layout; 0 is none.
using MonitorHandle = uintptr_t;

struct PixelFormat {
    uint32_t flags = 0;
    uint32_t fourCC = 0;
    uint32_t rgbBitCount = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;
};

struct SurfaceDesc {
    uint32_t flags = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;        // set by GetSurfaceDesc and Lock
    uint8_t* surface = nullptr; // set by Lock
    PixelFormat format{};
    uint32_t caps = 0;
};

struct Caps {
    uint32_t caps = 0;
    uint32_t fxCaps = 0;
};

// Called once per display device: first the primary display driver, which has no
// GUID and no monitor, then one device per monitor. Returning 0 stops.
using EnumCallback = int32_t (*)(const Guid* guid, const char* description,
                                 const char* driverName, void* context, MonitorHandle monitor);
Result EnumerateDevices(EnumCallback callback, void* context);

// The screen rectangle of a monitor of the current layout.
bool GetMonitorRect(MonitorHandle monitor, TavloRect& rect);

struct DeviceState;

// Every object has a serial number, unique in the process: two objects with the same
// number are the same object.
class Object {
public:
    Object();
    virtual ~Object() = default;
    uint64_t Id() const { return m_id; }

private:
    uint64_t m_id;
};

class Clipper : public Object {
public:
    // The window and the backend chosen for it when it was set.
    struct Binding {
        TAVLO_HWND window = 0;
        const WindowBackend* backend = nullptr;
    };

    Result SetHWnd(uint32_t flags, TAVLO_HWND window);
    Binding Bound() const;

private:
    mutable std::mutex m_mutex;
    Binding m_bound;
};

class Surface : public Object {
public:
    enum class Kind { Primary, YV12, Rgb32 };

    Surface(std::shared_ptr<DeviceState> device, Kind kind, int32_t width, int32_t height);
    ~Surface() override;

    Result GetSurfaceDesc(SurfaceDesc& desc) const;
    Result Lock(const TavloRect* rect, SurfaceDesc& desc, uint32_t flags);
    Result Unlock(const TavloRect* rect);
    // On the primary surface this asks the clipper's window once whether it lives and
    // where it is, and the next blit uses what it learnt. An off-screen surface is lost
    // once the device's window has been found gone.
    Result IsLost();
    // The lost state as last learnt, without asking any window.
    Result IsLostKnown();
    Result Restore();
    Result SetClipper(std::shared_ptr<Clipper> clipper);
    // Stretches the source (or its rectangle) over the destination rectangle (or the
    // whole surface). On the primary surface the destination is in the device's
    // coordinates and the picture is confined to the clipper's window.
    Result Blt(const TavloRect* dstRect, Surface* src, const TavloRect* srcRect, uint32_t flags);
    // The same with a width x height YUV 4:2:0 picture held in planes outside any
    // surface as the source, read as a YV12 surface holding it would be: a picture shown
    // straight from where it was decoded. The planes are read only during the call.
    Result BltPlanes(const TavloRect* dstRect, const Yuv420Planes& planes, int32_t width,
                     int32_t height, const TavloRect* srcRect, uint32_t flags);
    // A device context on an RGB32 surface, valid until ReleaseDC.
    Result GetDC(TAVLO_HDC& dc);
    Result ReleaseDC(TAVLO_HDC dc);

    Kind GetKind() const { return m_kind; }

private:
    bool LostLocked();
    void CheckWindow();
    void WindowGone(TAVLO_HWND window);
    // Under m_mutex (and the source's), its state checked.
    Result BltLocked(const TavloRect* dstRect, const StretchSource& src, const TavloRect* srcRect);
    Result BltToPrimary(const TavloRect* dstRect, const StretchSource& src, const TavloRect& srcRect);
    Result BltToOffscreen(const TavloRect* dstRect, const StretchSource& src,
                          const TavloRect& srcRect);
    StretchSource Pixels() const;

    std::mutex m_mutex; // guards everything below
    std::shared_ptr<DeviceState> m_device;
    const Kind m_kind;
    const int32_t m_width;
    const int32_t m_height;
    int32_t m_pitch = 0;
    PixelBuffer m_pixels;
    bool m_locked = false;
    bool m_dcOut = false;
    bool m_lost = false;
    TavloDeviceContext m_dc{};
    std::shared_ptr<Clipper> m_clipper;
    // The clipper window's screen rectangle as IsLost learnt it, for the next blit.
    TavloRect m_windowRect{};
    bool m_windowRectKnown = false;
    Stretcher m_stretcher;  // conversion and scaling of blits onto this surface
};

class Device : public Object {
public:
    // A device on the display device with this GUID, or on the default one (null).
    static Result Create(const Guid* guid, std::shared_ptr<Device>& device);

    explicit Device(std::shared_ptr<DeviceState> state);

    Result SetCooperativeLevel(TAVLO_HWND window, uint32_t flags);
    Result CreateSurface(const SurfaceDesc& desc, std::shared_ptr<Surface>& surface);
    Result CreateClipper(uint32_t flags, std::shared_ptr<Clipper>& clipper);
    // Waits for the start of the next vertical blank of a 60 Hz display.
    Result WaitForVerticalBlank(uint32_t flags, void* event);
    Result GetCaps(Caps* driverCaps, Caps* emulationCaps);

private:
    std::shared_ptr<DeviceState> m_state;
};

} // namespace tavlo::platform::ddraw
