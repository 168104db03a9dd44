#pragma once
// Memory windows, virtual monitors and the play thread's show sequence, for the
// presenter's tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureFixture.h"
#include "TavloPlatform.h"
#include "display/CDraw.h"
#include "display/Monitors.h"
#include "display/PictureCopy.h"
#include "platform/window/Window.h"

namespace tavlo::test {

class MemoryWindow {
public:
    MemoryWindow(int32_t x, int32_t y, int32_t width, int32_t height)
        : m_handle(TavloPlatform_CreateMemoryWindow(x, y, width, height))
    {
    }
    ~MemoryWindow() { Destroy(); }
    MemoryWindow(const MemoryWindow&) = delete;
    MemoryWindow& operator=(const MemoryWindow&) = delete;

    TAVLO_HWND Handle() const { return m_handle; }
    bool Move(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        return TavloPlatform_MoveMemoryWindow(m_handle, x, y, width, height) == 1;
    }
    void Destroy()
    {
        if (m_handle)
            TavloPlatform_DestroyMemoryWindow(m_handle);
    }
    Pixels Read() const { return ReadMemoryWindow(m_handle); }

private:
    TAVLO_HWND m_handle;
};

// Sets a virtual monitor layout and records the display devices, as loading does.
inline void UseMonitors(const std::vector<TavloRect>& monitors)
{
    ASSERT_EQ(TavloPlatform_SetVirtualMonitors(monitors.data(), int32_t(monitors.size())), 1);
    EnumerateMonitors();
}

// The test picture as the copy takes it (read only).
inline PictureView View(const Picture& pic)
{
    auto plane = [](const std::vector<uint8_t>& p) { return const_cast<uint8_t*>(p.data()); };
    return PictureView{
        plane(pic.y), plane(pic.u), plane(pic.v), pic.width, pic.height, pic.stride, 0};
}

// Lock, copy, unlock and present, as the play thread shows a picture; the target is
// the window's screen rectangle, handed back as the presenter left it.
inline int32_t Show(CDraw& draw, TAVLO_HWND window, const Picture& pic,
                    const TavloRect* zoom = nullptr, TavloRect* target = nullptr)
{
    uint8_t* bits = nullptr;
    if (!draw.LockSurface(window, pic.width, pic.height, &bits))
        return -1;
    CopyPictureToSurface(View(pic), SurfaceView{bits, pic.width, pic.height, draw.Pitch()}, 8, 8);
    draw.UnlockSurface();
    TavloRect rect{};
    TavloPlatform_GetWindowRect(window, &rect);
    const int32_t result = draw.Present(zoom, rect, 0);
    if (target)
        *target = rect;
    return result;
}

// The same picture shown as the play thread shows it now: a lock, then the copy,
// unlock and present in one (straight from the planes where the copy changes nothing).
inline int32_t ShowInOne(CDraw& draw, TAVLO_HWND window, const Picture& pic,
                         const TavloRect* zoom = nullptr, TavloRect* target = nullptr,
                         int32_t bright = 8, int32_t contrast = 8)
{
    uint8_t* bits = nullptr;
    if (!draw.LockSurface(window, pic.width, pic.height, &bits))
        return -1;
    TavloRect rect{};
    platform::GetPresentRect(window, rect);
    const int32_t result = draw.PresentPicture(View(pic), bright, contrast, zoom, rect, 0);
    if (target)
        *target = rect;
    return result;
}

// The test name of a case that carries its own (a const char* name).
struct ByName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

inline TavloRect WholePicture(const Picture& pic)
{
    return TavloRect{0, 0, pic.width, pic.height};
}

// One 1920 x 1080 monitor unless a test sets another layout; the default again after.
class PresenterTest : public ::testing::Test {
protected:
    void SetUp() override { UseMonitors({TavloRect{0, 0, 1920, 1080}}); }
    void TearDown() override
    {
        TavloPlatform_SetVirtualMonitors(nullptr, 0);
        EnumerateMonitors();
    }

    CDraw m_draw;
};

} // namespace tavlo::test
