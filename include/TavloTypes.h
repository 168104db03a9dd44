/*
 * Types that the player's interface (Tavlo_PlaySDK.h) and the platform library's
 * (TavloPlatform.h) share: window handles, rectangles and the device context handed
 * to the drawing callbacks. Usable from C99 and C++.
 */
#ifndef TAVLO_TYPES_H
#define TAVLO_TYPES_H

#include <stdint.h>

/* A window is an X11 window id, or a memory window made with the platform library. */
typedef uintptr_t TAVLO_HWND;

/* A screen or picture rectangle: left, top, right, bottom. */
typedef struct TavloRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} TavloRect;

/* The device context handed to the drawing callbacks: the picture as 32-bit pixels
 * 0x00RRGGBB (cairo's CAIRO_FORMAT_RGB24), valid only during the call. */
typedef struct TavloDeviceContext {
    uint8_t *bits;  /* the top row's first pixel */
    int32_t width;  /* pixels */
    int32_t height; /* rows */
    int32_t pitch;  /* bytes from one row to the next */
} TavloDeviceContext;
typedef TavloDeviceContext *TAVLO_HDC;

#endif /* TAVLO_TYPES_H */
