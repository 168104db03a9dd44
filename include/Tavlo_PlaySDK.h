/*
 * Tavlo_PlaySDK: player library for recorded files and live streams of
 * video-surveillance devices. The public C interface.
 *
 * Every export but a few takes a port number (0 to 127) first and returns 1 for
 * success and 0 for failure. Usable from C99 and C++.
 */
#ifndef TAVLO_PLAYSDK_H
#define TAVLO_PLAYSDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TAVLO_EXTERN_C extern "C"
#else
#define TAVLO_EXTERN_C
#endif

/* The standard calling convention: nothing to say on this platform. */
#define TAVLO_CALL
#if defined(__GNUC__)
#define TAVLO_API TAVLO_EXTERN_C __attribute__((visibility("default")))
#else
#define TAVLO_API TAVLO_EXTERN_C
#endif

/* Handles are pointer-sized. A window is an X11 window id, or a memory window made
 * with the platform library (TavloPlatform.h). A device context is described in
 * TavloPlatform.h. A user value is the client's own and is handed back unchanged. */
typedef uintptr_t TAVLO_HWND;
typedef struct TavloDeviceContext *TAVLO_HDC;
typedef uintptr_t TAVLO_USER;
typedef int32_t TAVLO_BOOL;

#define TAVLO_PORT_COUNT 128

/* ---------------------------------------------------------------------------
 * Byte formats of recordings and streams: packed, little-endian.
 * ------------------------------------------------------------------------- */
#pragma pack(push, 1)

/* The 28-byte head of a recording or a stream. */
typedef struct SysHead {
    uint32_t magic;       /* bytes 00 00 01 AA: 0xAA010000 */
    uint32_t streamKind;  /* 1 video only, 2 audio only, 3 video and audio */
    uint32_t reserved[5]; /* stored and handed back, never read */
} SysHead;

/* The 36-byte header in front of every frame payload. */
typedef struct FrameHeader {
    uint32_t magic;     /* bytes 00 00 01 AB: 0xAB010000 */
    uint32_t frameType; /* 1 key frame, 8 audio, anything else a non-key video frame */
    uint32_t frameNum;  /* consecutive video frames differ by 1 */
    uint32_t timeSec;
    uint32_t timeUsec;
    uint32_t dataLen;   /* payload bytes that follow */
    uint16_t width;     /* video; in audio frames the low byte is the audio codec */
    uint16_t height;
    uint8_t stampType;  /* 8: the frame interval comes from pts90k */
    uint8_t reserved[3];
    uint32_t pts90k;    /* 90 kHz time stamp */
} FrameHeader;

/* One entry of a recording's key-frame index. */
typedef struct FramePos {
    uint32_t frameNum; /* relative to the first key frame */
    uint32_t timeMs;   /* milliseconds after the first key frame */
    uint32_t filePos;  /* file offset of the frame's header */
} FramePos;

/* Handed to the decode callbacks; valid only during the call. */
typedef struct FrameInfo {
    int32_t width;     /* 0 for sound */
    int32_t height;    /* 0 for sound */
    int32_t stampMs;
    int32_t type;      /* picture: the decoder's output type; sound: 101 or 102 */
    int32_t frameRate; /* always 25 */
} FrameInfo;

#pragma pack(pop)

typedef char tavlo_size_check_SysHead[sizeof(SysHead) == 28 ? 1 : -1];
typedef char tavlo_size_check_FrameHeader[sizeof(FrameHeader) == 36 ? 1 : -1];
typedef char tavlo_size_check_FramePos[sizeof(FramePos) == 12 ? 1 : -1];
typedef char tavlo_size_check_FrameInfo[sizeof(FrameInfo) == 20 ? 1 : -1];

#define TAVLO_SYSHEAD_MAGIC 0xAA010000u
#define TAVLO_FRAME_MAGIC 0xAB010000u

/* ---------------------------------------------------------------------------
 * Callbacks and exports
 * ------------------------------------------------------------------------- */

/* Decoded pictures (on the play thread) and decoded sound (on the sound thread).
 * Pictures: the Y plane, stride x height x 3 / 2, the frame's info, U and V planes.
 * Sound: the samples, their byte count, the info, then two reserved values (0). */
typedef void(TAVLO_CALL *DecCallBack)(int32_t nPort, uint8_t *pBuf, int32_t nSize,
                                      FrameInfo *pFrameInfo, uint8_t *pU, uint8_t *pV);
/* Decoded sound only: the samples, their byte count, the info, one reserved value. */
typedef void(TAVLO_CALL *DecCallBackEx)(int32_t nPort, uint8_t *pBuf, int32_t nSize,
                                        FrameInfo *pFrameInfo, uintptr_t nReserved);
/* Before each picture is shown: Y plane, stride x height x 3 / 2, width, height,
 * output type, V (Cr) plane, U (Cb) plane. */
typedef void(TAVLO_CALL *DisplayCallBack)(int32_t nPort, uint8_t *pY, int32_t nSize,
                                          int32_t nWidth, int32_t nHeight, int32_t nType,
                                          uint8_t *pV, uint8_t *pU);
/* Drawing on the picture through a device context (TavloPlatform.h). */
typedef void(TAVLO_CALL *DrawFun)(int32_t nPort, TAVLO_HDC hDc, TAVLO_USER nUser);
typedef void(TAVLO_CALL *DrawFunEx)(int32_t nPort, TAVLO_HDC hDc, int32_t nWidth,
                                    int32_t nHeight, TAVLO_USER nUser);
/* A recorded file has been opened and indexed. */
typedef void(TAVLO_CALL *FileRefCallBack)(int32_t nPort, TAVLO_USER nUser);
/* The bytes queued in a stream's source buffer fell to the threshold. */
typedef void(TAVLO_CALL *SourceBufCallBack)(int32_t nPort, uint32_t nBufBytes, TAVLO_USER nUser,
                                            uintptr_t nReserved);
/* Fast-back play has reached the first frame. */
typedef void(TAVLO_CALL *FastBackEndCallBack)(int32_t nPort);

/* @@EXPORTS@@ */

#endif /* TAVLO_PLAYSDK_H */
