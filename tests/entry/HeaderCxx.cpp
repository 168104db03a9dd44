// The public header as C++: the byte formats keep their sizes and offsets, and
// the rectangle it names is the platform's.

#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"

#include <cstddef>
#include <type_traits>

static_assert(sizeof(SysHead) == 28);
static_assert(sizeof(FrameHeader) == 36);
static_assert(sizeof(FramePos) == 12);
static_assert(sizeof(FrameInfo) == 20);

static_assert(offsetof(SysHead, streamKind) == 4);
static_assert(offsetof(FrameHeader, frameNum) == 8);
static_assert(offsetof(FrameHeader, dataLen) == 20);
static_assert(offsetof(FrameHeader, width) == 24);
static_assert(offsetof(FrameHeader, height) == 26);
static_assert(offsetof(FrameHeader, stampType) == 28);
static_assert(offsetof(FrameHeader, pts90k) == 32);
static_assert(offsetof(FramePos, filePos) == 8);
static_assert(offsetof(FrameInfo, frameRate) == 16);

static_assert(std::is_same_v<decltype(&Tavlo_MP4Play_SetDisplayRegion),
                             TAVLO_BOOL (*)(uint32_t, uint32_t, const TavloRect *, TAVLO_HWND,
                                            int32_t)>);
// Handles and user values are as wide as a pointer.
static_assert(sizeof(TAVLO_HWND) == sizeof(void *) && sizeof(TAVLO_USER) == sizeof(void *));
