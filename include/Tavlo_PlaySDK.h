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

#include "TavloTypes.h"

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

/* Windows, rectangles and device contexts: TavloTypes.h. A user value is the client's
 * own, pointer-sized, and handed back unchanged. */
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
/* Drawing on the picture through a device context (TavloTypes.h). */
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

/* ---- Library and ports -------------------------------------------------- */

/* Gives every port, the talk-back port included, the window and its sound output. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_InitDDraw(TAVLO_HWND hWnd);
/* Releases every port's display objects and sound buffer. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_RealeseDDraw(void);
/* Capability bits: 1 display present, 2 blit, 4 FOURCC blit, 8/16 shrink x/y,
 * 32/64 stretch x/y, 128 MMX; 0 when the display cannot be queried. */
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetCaps(void);
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetSdkVersion(void);
/* 0 for every port; -1 for a port number above 127. */
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetLastError(uint32_t nPort);
/* Audio/video synchronisation on (non-zero) or off; returns the flag given. */
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_AutoSync(int32_t bSync);
/* 1: reduced picture sizes for small windows; returns the mode given. */
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_SetDecoderMode(int32_t nMode);
/* Lowest port with nothing open, or -1; reserves nothing. */
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetFreePort(void);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_IsFreePort(uint32_t nPort);
/* Queued-frame thresholds of real-time pacing; needs low <= middle <= high. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetRealPlayDelay(uint32_t nLow, uint32_t nMiddle,
                                                               uint32_t nHigh);

/* ---- Recorded files ----------------------------------------------------- */

/* Stops and closes whatever the port had open, then opens and indexes the file.
 * OpenFile over an open port and CloseFile stop the port as Stop does, and likewise
 * give 0 and do nothing when called on one of the port's own callbacks. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_OpenFile(uint32_t nPort, const char *sFileName);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_CloseFile(uint32_t nPort);
/* The size of SysHead: 28. */
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetFileHeadLength(void);
/* Whole seconds from the first key frame to the last video frame. */
TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetFileTime(uint32_t nPort);
TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetFileTotalFrames(uint32_t nPort);
/* Moves to the key frame at or before fRelativePos x total frames. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetPlayPos(uint32_t nPort, float fRelativePos);
/* The current frame over the total frames; 0.0 when no file is open. */
TAVLO_API float TAVLO_CALL Tavlo_MP4Play_GetPlayPos(uint32_t nPort);
/* Milliseconds after the first key frame. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetPlayedTimeEx(uint32_t nPort, uint32_t nTime);
/* Frame number relative to the first key frame. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetCurrentFrameNum(uint32_t nPort,
                                                                 uint32_t nFrameNum);
/* Key-frame lookups: nType 1 takes nValue as a relative frame number, any other
 * type as milliseconds after the first key frame. The entry goes to *pFramePos.
 * GetKeyFramePos: the last key frame at or before nValue; the other two: the
 * first key frame after it. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetKeyFramePos(uint32_t nPort, uint32_t nValue,
                                                             uint32_t nType, FramePos *pFramePos);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetNextKeyFramePos(uint32_t nPort, uint32_t nValue,
                                                                 uint32_t nType,
                                                                 FramePos *pFramePos);
/* nReserved is not used. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetKeyFramePosEx(uint32_t nPort, uint32_t nValue,
                                                               uint32_t nType, uint32_t nReserved,
                                                               FramePos *pFramePos);
/* At the end of the file, nMsg is posted once to hWnd with the port number as
 * its first parameter. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetFileEndMsg(uint32_t nPort, TAVLO_HWND hWnd,
                                                            uint32_t nMsg);
/* Returns 0 also when the callback is stored; a null callback keeps the former. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetFileRefCallBack(uint32_t nPort,
                                                                 FileRefCallBack pFileRefDone,
                                                                 TAVLO_USER nUser);
/* Plays back one key frame per pass from the current frame (from the end of
 * the file when not playing); bFast: a pass every 20 ms instead of 40 ms.
 * pFastBackEnd is called on every pass once the first frame is reached. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_FastBack(uint32_t nPort, TAVLO_HWND hWnd,
                                                       int32_t bFast,
                                                       FastBackEndCallBack pFastBackEnd);

/* ---- Live streams ------------------------------------------------------- */

/* pFileHeadBuf: the stream's SysHead as received (its first bytes 00 00 01 AA);
 * nBufPoolSize: source buffer bytes, kept within 1,000,000 to 4,000,000. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_OpenStream(uint32_t nPort,
                                                         const uint8_t *pFileHeadBuf,
                                                         uint32_t nSize, uint32_t nBufPoolSize);
/* As OpenStream, without the start-code check, the stream taken as video and
 * audio; bSpeedCtrl 0 makes speed changes and forward steps do nothing. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_OpenStreamEx(uint32_t nPort,
                                                           const uint8_t *pFileHeadBuf,
                                                           uint32_t nSize, uint32_t nBufPoolSize,
                                                           int32_t bSpeedCtrl);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_CloseStream(uint32_t nPort);
/* A run of stream bytes of any length; frame boundaries need not be kept. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_InputData(uint32_t nPort, const uint8_t *pBuf,
                                                        uint32_t nSize);
/* Exactly one frame: its FrameHeader and dataLen payload bytes, nSize being
 * 36 + dataLen. 1: queued, or ignored (shorter than a header, or without the
 * frame start code). 0: not taken (no open stream or no data, the source buffer
 * full or its frame limit reached, or nSize other than 36 + dataLen). */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_InputDataEx(uint32_t nPort, const uint8_t *pBuf,
                                                          uint32_t nSize);
/* Bytes of the queued video frames, headers included. */
TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetSourceBufferRemain(uint32_t nPort);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ResetSourceBuffer(uint32_t nPort);
/* pSourceBufCallBack runs once per arming when the queued video bytes fall to
 * nThreshold (kept within 1,000,000 to 4,000,000); nReserved is handed back. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetSourceBufCallBack(
    uint32_t nPort, uint32_t nThreshold, SourceBufCallBack pSourceBufCallBack, TAVLO_USER nUser,
    uintptr_t nReserved);
/* Arms the source-buffer callback again. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ResetSourceBufFlag(uint32_t nPort);
/* 0 recorded file, 1 stream paced by its time stamps, 2 real-time stream;
 * any value is stored and returned. */
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_SetStreamOpenMode(uint32_t nPort, int32_t nMode);
/* -1 while nothing has been chosen. */
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetStreamOpenMode(uint32_t nPort);
/* Most video frames queued before input is refused; at most 100. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetPlayerBufNumber(uint32_t nPort, uint32_t nNum);
/* The head the port last took; *pLength receives 28. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetSysHead(uint32_t nPort, SysHead *pHead,
                                                         uint32_t *pLength);
/* Frame-dropping rule of normal play. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ThrowBFrameNum(uint32_t nPort, int32_t nNum);

/* ---- Play control and time ---------------------------------------------- */

/* Starts play into the window; also used to leave fast-back play. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_Play(uint32_t nPort, TAVLO_HWND hWnd);
/* Waits for the port's threads. Called from one of the port's own callbacks (which
 * run on those threads) it cannot, so it gives 0 there and does nothing. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_Stop(uint32_t nPort);
/* bPause non-zero pauses, 0 resumes. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_Pause(uint32_t nPort, int32_t bPause);
/* One speed step faster or slower; speeds run from -4 to 4, 0 normal. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_Fast(uint32_t nPort);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_Slow(uint32_t nPort);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetPlaySpeed(uint32_t nPort, int32_t nSpeed);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetPlaySpeed(uint32_t nPort, int32_t *pSpeed);
/* Single-frame steps forward and back (back: recorded files only). */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_OneByOne(uint32_t nPort);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_OneByOneBack(uint32_t nPort);
/* Seconds played since the origin. */
TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetPlayedTime(uint32_t nPort);
/* Milliseconds played since the origin, in steps of 1000. */
TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetPlayedTimeEx(uint32_t nPort);
/* The absolute time stamp, in seconds, of the current frame. */
TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetPlayedOSDTime(uint32_t nPort);
/* Current frame number relative to the origin. */
TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetCurrentFrameNum(uint32_t nPort);
/* Mean frames per second since the origin. */
TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetCurrentFrameRate(uint32_t nPort);

/* ---- Decode callbacks --------------------------------------------------- */

/* A callback makes the port hand decoded frames to the client instead of
 * showing and playing them; a null DecCallBack turns that off for both. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetDecCallBack(uint32_t nPort,
                                                             DecCallBack pDecCallBack);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetDecCallBackEx(uint32_t nPort,
                                                               DecCallBackEx pDecCallBackEx);

/* ---- Sound -------------------------------------------------------------- */

/* Ends every port's sound, then sounds this port alone. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_PlaySound(uint32_t nPort);
/* Ends the sound of every port. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopSound(void);
/* Sounds this port beside the others. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_PlaySoundShare(uint32_t nPort);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopSoundShare(uint32_t nPort);
/* Volume 0 to 65535 (the low 16 bits are taken). */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetVolume(uint32_t nPort, uint32_t nVolume);
/* The volume read back from the output, 0 to 65535 (negative while muted). */
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetVolume(uint32_t nPort);

/* Talk-back output: voice data received outside any stream. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_PlaySoundEX(void);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopSoundEX(void);
/* One G.711 voice frame of 320 bytes: nCodec 1 A-law, 2 mu-law. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_InputAudioEX(const uint8_t *pBuf, uint32_t nSize,
                                                           int32_t nCodec);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetVolumeEX(uint32_t nVolume);
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetVolumeEX(void);

/* ---- Picture, display and drawing --------------------------------------- */

/* Size taken from the key frames; 352 x 288 until one has been read. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetPictureSize(uint32_t nPort, int32_t *pWidth,
                                                             int32_t *pHeight);
/* Brightness, contrast, saturation and hue, each 1 to 17; nRegionNum is not used. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetColor(uint32_t nPort, uint32_t nRegionNum,
                                                       int32_t nBrightness, int32_t nContrast,
                                                       int32_t nSaturation, int32_t nHue);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetColor(uint32_t nPort, uint32_t nRegionNum,
                                                       int32_t *pBrightness, int32_t *pContrast,
                                                       int32_t *pSaturation, int32_t *pHue);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ChangeBright(uint32_t nPort, int32_t nValue);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ChangeContrast(uint32_t nPort, int32_t nValue);
/* Non-zero: wait for the vertical blank before each picture is drawn. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetPicQuality(uint32_t nPort, int32_t bHighQuality);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetPictureQuality(uint32_t nPort,
                                                                int32_t *pHighQuality);
/* The part of the picture shown, in thousandths of its width and height:
 * left and top at least 0, width and height at most 1000. bEnable 0 turns the
 * zoom off. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_LocalZoom(uint32_t nPort, int32_t bEnable,
                                                        int32_t nLeft, int32_t nTop, int32_t nWidth,
                                                        int32_t nHeight);
/* nRegionNum 0: zoom in the play window; 1: draw into hDestWnd instead. pSrcRect
 * is the zoom rectangle in thousandths (left, top, right, bottom). */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetDisplayRegion(uint32_t nPort, uint32_t nRegionNum,
                                                               const struct TavloRect *pSrcRect,
                                                               TAVLO_HWND hDestWnd,
                                                               int32_t bEnable);
/* Called before each picture is shown; null turns it off. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetDisplayCallBack(uint32_t nPort,
                                                                 DisplayCallBack pDisplayCallBack);
/* Drawing on each picture; both callbacks get the user value registered last. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_RigisterDrawFun(uint32_t nPort, DrawFun pDrawFun,
                                                              TAVLO_USER nUser);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_RigisterDrawFunEx(uint32_t nPort,
                                                                DrawFunEx pDrawFunEx,
                                                                TAVLO_USER nUser);

/* ---- BMP snapshots ------------------------------------------------------ */

/* Writes a 24-bit BMP file of a 4:2:0 picture: nSize is luma stride x height x 3 / 2
 * as DisplayCallBack reports it; pV (Cr) and pU (Cb) rows are half the stride
 * apart. An existing file is overwritten. Returns 1 when the whole file was
 * written; 0 when nothing could be written (a null path, a folder that does not
 * exist or cannot be written, a height of 0 or less, a size whose stride would be
 * below the width, no memory) or a write failed, a full disk for instance: a file
 * that the call created is then removed again. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ConvertToBmpFile(uint8_t *pY, int32_t nSize,
                                                               int32_t nWidth, int32_t nHeight,
                                                               uint8_t *pV, uint8_t *pU,
                                                               const char *sFileName);
/* As Tavlo_MP4Play_ConvertToBmpFile, with the results it gives. nType: 0 chroma
 * rows half the stride apart, 1 a whole stride apart, other values the luma alone. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ConvertToBmpFileEx(uint8_t *pY, int32_t nSize,
                                                                 int32_t nWidth, int32_t nHeight,
                                                                 int32_t nType, uint8_t *pV,
                                                                 uint8_t *pU,
                                                                 const char *sFileName);

/* ---- Enhancements ------------------------------------------------------- */

/* Switches act at the next decoded picture. Levels: defog 0 to 2, stabilization
 * 0 to 4, HD enhancement 1, 2 or 3. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StartDefog(uint32_t nPort);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetDefogLevel(uint32_t nPort, int32_t nLevel);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StoptDefog(uint32_t nPort);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StartVideoStab(uint32_t nPort);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetVideoStabLevel(uint32_t nPort, int32_t nLevel);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopVideoStab(uint32_t nPort);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StartHDReady(uint32_t nPort);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetHDReadyLevel(uint32_t nPort, int32_t nLevel);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopHDReady(uint32_t nPort);

/* ---- Kept for compatibility: do nothing, fixed results ------------------ */

/* Return 1. */
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetOverlayMode(uint32_t nPort, int32_t bOverlay,
                                                             uint32_t nColorKey);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_RefreshPlay(uint32_t nPort);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetAudioMode(uint32_t nMode);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopRecord(uint32_t nPort);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetDisplayBuf(uint32_t nPort, uint32_t nNum);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StartRecord(uint32_t nPort, const char *sFileName);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopVideoAnalysis(uint32_t nPort, int32_t nReserved);
/* Return 0. */
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetOverlayMode(uint32_t nPort);
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetColorKey(uint32_t nPort);
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetDisplayBuf(uint32_t nPort);
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_Refresh(uint32_t nPort);

/* ---------------------------------------------------------------------------
 * Voice codec: G.711 A-law and mu-law, G.726, IMA/DVI4 ADPCM voice frames,
 * 8 kHz 16-bit mono samples. C calling convention. Every function returns 0
 * for success or a negative error code.
 *
 * A state is a caller-owned buffer of 1,024 bytes, reset for one mode before
 * use. Modes: 1 G.711 A-law, 2 G.711 mu-law, 3 DVI4 ADPCM, 4 G.726 16 kbit/s,
 * 5 G.726 24 kbit/s.
 *
 * A voice frame starts with a 4-byte header: a 16-bit little-endian word whose
 * bits 8 and 9 are 01 (bytes 00 01), the length of the voice data behind the
 * header in 16-bit words (not 0), and a reserved byte. A frame carries at most
 * 481 samples.
 * ------------------------------------------------------------------------- */

/* Copies the version string and its terminator (42 bytes) to pVersion. */
TAVLO_API int32_t HI_VOICE_GetVersion(char *pVersion);
TAVLO_API int32_t HI_VOICE_EncReset(void *pState, uint16_t nMode);
TAVLO_API int32_t HI_VOICE_DecReset(void *pState, uint16_t nMode);
/* Encodes nSamples samples into one voice frame, header included. */
TAVLO_API int32_t HI_VOICE_EncodeFrame(void *pState, const int16_t *pSamples, uint8_t *pFrame,
                                       uint16_t nSamples);
/* Decodes one voice frame; *pnSamples receives the sample count. A refused frame
 * leaves pSamples untouched. */
TAVLO_API int32_t HI_VOICE_DecodeFrame(void *pState, const uint8_t *pFrame, int16_t *pSamples,
                                       uint16_t *pnSamples);
/* Transcoding: decodes a frame of nInMode and encodes it again in nOutMode. */
TAVLO_API int32_t HI_VOICE_TransCodeReset(void *pState, uint16_t nInMode, uint16_t nOutMode);
TAVLO_API int32_t HI_VOICE_TransCodeFrame(void *pState, const uint8_t *pInFrame,
                                          uint8_t *pOutFrame);

#endif /* TAVLO_PLAYSDK_H */
