/*
 * TavloPlatform: the windows, display devices and sound device that a client shares
 * with the player. A window handle is an X11 window id or a memory window made here;
 * memory windows are the headless default and what tests draw into.
 */
#ifndef TAVLO_PLATFORM_H
#define TAVLO_PLATFORM_H

#include <stdint.h>

#include "Tavlo_PlaySDK.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TAVLO_PLATFORM_API __attribute__((visibility("default")))
#else
#define TAVLO_PLATFORM_API
#endif

typedef struct TavloRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} TavloRect;

/* A message posted to a window. */
typedef struct TavloWindowMessage {
    uint32_t message;
    uintptr_t wParam;
    uintptr_t lParam;
} TavloWindowMessage;

/* Memory windows: a client area of w x h RGB32 pixels (0x00RRGGBB) at a screen
 * position. 0 when the size is not positive. */
TAVLO_PLATFORM_API TAVLO_HWND TavloPlatform_CreateMemoryWindow(int32_t x, int32_t y,
                                                                int32_t width, int32_t height);
/* Moves and resizes; the pixels are cleared to black on a size change. 1 or 0. */
TAVLO_PLATFORM_API int32_t TavloPlatform_MoveMemoryWindow(TAVLO_HWND window, int32_t x, int32_t y,
                                                          int32_t width, int32_t height);
TAVLO_PLATFORM_API int32_t TavloPlatform_DestroyMemoryWindow(TAVLO_HWND window);
/* Copies the window's pixels, row by row, into dst (rows dstPitch bytes apart,
 * at least width x 4). 1, or 0 for an unknown window or a pitch too small. */
TAVLO_PLATFORM_API int32_t TavloPlatform_ReadMemoryWindowPixels(TAVLO_HWND window, uint32_t *dst,
                                                                int32_t dstPitch);
/* Takes the oldest message posted to a memory window: 1, or 0 when there is none. */
TAVLO_PLATFORM_API int32_t TavloPlatform_TakeWindowMessage(TAVLO_HWND window,
                                                           TavloWindowMessage *out);

/* Window services of any kind of window. */
TAVLO_PLATFORM_API int32_t TavloPlatform_GetWindowRect(TAVLO_HWND window, TavloRect *rect);
TAVLO_PLATFORM_API int32_t TavloPlatform_PostMessage(TAVLO_HWND window, uint32_t message,
                                                     uintptr_t wParam, uintptr_t lParam);
TAVLO_PLATFORM_API int32_t TavloPlatform_IsWindow(TAVLO_HWND window);

#ifdef __cplusplus
}
#endif

#endif /* TAVLO_PLATFORM_H */
