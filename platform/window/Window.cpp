/*
 * Sends a window call to the backend that claims the handle, and offers some of these services as
 * C functions that turn the result into 1 or 0. Nothing is stored here: the backend is chosen anew
 * for every call.
 */
#include "platform/window/Window.h"

#include <initializer_list>

#include "platform/window/WindowBackend.h"

namespace tavlo::platform {

const WindowBackend* ChooseWindowBackend(TAVLO_HWND window)
{
    if (window == 0)
        return nullptr;
    // The memory backend is asked first, so a handle with its tag bit never reaches the X11 one.
    for (const WindowBackend* backend : {&g_MemoryWindowBackend, &g_X11WindowBackend})
        if (backend->owns(window))
            return backend;
    return nullptr;
}

bool GetWindowRect(TAVLO_HWND window, TavloRect& rect)
{
    const WindowBackend* b = ChooseWindowBackend(window);
    // Handle 0, or one that no backend claims, gives false and leaves rect untouched.
    return b && b->getRect(window, rect);
}

bool GetPresentRect(TAVLO_HWND window, TavloRect& rect)
{
    const WindowBackend* b = ChooseWindowBackend(window);
    return b && b->presentRect(window, rect);
}

bool PostWindowMessage(TAVLO_HWND window, uint32_t message, uintptr_t wParam, uintptr_t lParam)
{
    const WindowBackend* b = ChooseWindowBackend(window);
    return b && b->post(window, TavloWindowMessage{message, wParam, lParam});
}

bool IsWindow(TAVLO_HWND window)
{
    const WindowBackend* b = ChooseWindowBackend(window);
    return b && b->alive(window);
}

} // namespace tavlo::platform

extern "C" {

int32_t TavloPlatform_GetWindowRect(TAVLO_HWND window, TavloRect* rect)
{
    // A null rect gives 0 before any backend is asked.
    return rect && tavlo::platform::GetWindowRect(window, *rect) ? 1 : 0;
}

int32_t TavloPlatform_PostMessage(TAVLO_HWND window, uint32_t message, uintptr_t wParam,
                                  uintptr_t lParam)
{
    return tavlo::platform::PostWindowMessage(window, message, wParam, lParam) ? 1 : 0;
}

int32_t TavloPlatform_IsWindow(TAVLO_HWND window)
{
    return tavlo::platform::IsWindow(window) ? 1 : 0;
}

} // extern "C"
