/*
 * TavloPlatform: the windows, display devices and sound device that a client shares
 * with the player. A window handle is an X11 window id or a memory window made here;
 * memory windows are the headless default and what tests draw into.
 */
#ifndef TAVLO_PLATFORM_H
#define TAVLO_PLATFORM_H

#include <stdint.h>

#include "TavloTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TAVLO_PLATFORM_API __attribute__((visibility("default")))
#else
#define TAVLO_PLATFORM_API
#endif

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

/* ---------------------------------------------------------------------------
 * Sound: the process's one sound device, which mixes every playing buffer
 * (8,000 samples per second, 16-bit, mono) into one output.
 * ------------------------------------------------------------------------- */

#define TAVLO_SOUND_RATE 8000

/* Outputs. A client gets SDL audio, or the null output when SDL opens nothing. */
#define TAVLO_SOUND_OUTPUT_AUTO 0             /* SDL audio, else null */
#define TAVLO_SOUND_OUTPUT_SDL 1              /* SDL audio only: no device without it */
#define TAVLO_SOUND_OUTPUT_NULL 2             /* nothing heard; buffers play by the clock */
#define TAVLO_SOUND_OUTPUT_CAPTURE 3          /* recorded; time moves only when advanced */
#define TAVLO_SOUND_OUTPUT_CAPTURE_REALTIME 4 /* recorded, by the clock */

/* Chooses the output that the device is made with when it is first needed. 1; 0 for
 * an unknown output, or once the device has been made with another output. */
TAVLO_PLATFORM_API int32_t TavloPlatform_SelectSoundOutput(int32_t output);
/* The output of the device (AUTO resolves to SDL or NULL), or -1 before it is made. */
TAVLO_PLATFORM_API int32_t TavloPlatform_GetSoundOutput(void);
/* CAPTURE: mixes and records the next frames (samples) at once, moving every playing
 * buffer's cursor and notifications as the clock would. 1, or 0 for a negative
 * count or another output. */
TAVLO_PLATFORM_API int32_t TavloPlatform_AdvanceSoundCapture(int32_t frames);
/* Frames recorded by a capture output so far; -1 for another output or no device. */
TAVLO_PLATFORM_API int64_t TavloPlatform_GetSoundCaptureLength(void);
/* Copies up to count recorded frames, from frame from on, into dst; the number
 * copied (0 past the end, for another output or bad arguments). */
TAVLO_PLATFORM_API int32_t TavloPlatform_ReadSoundCapture(int64_t from, int16_t *dst,
                                                          int32_t count);
/* Every buffer loses its memory, as when the output is taken away: a lost buffer plays
 * silence and cannot be locked until it is restored. 1, or 0 with no device. */
TAVLO_PLATFORM_API int32_t TavloPlatform_LoseSoundBuffers(void);

/* ---------------------------------------------------------------------------
 * Display
 * ------------------------------------------------------------------------- */

/* The device context of the drawing callbacks (TavloDeviceContext) is in TavloTypes.h. */

/* Sets a virtual monitor layout, used instead of the X server's monitors (or, without
 * a server, the single 1920 x 1080 monitor at 0, 0): count screen rectangles, at most
 * 256, each non-empty. Count 0 returns to the default. The player reads the layout
 * when it loads. 1, or 0 for bad arguments (nothing changes). */
TAVLO_PLATFORM_API int32_t TavloPlatform_SetVirtualMonitors(const TavloRect *rects,
                                                            int32_t count);

#ifdef __cplusplus
}
#endif

#endif /* TAVLO_PLATFORM_H */
