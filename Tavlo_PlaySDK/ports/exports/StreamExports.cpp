// Exports of live streams: opening and closing, stream input, the source buffer
// and its callback, the open mode and the stream head.

#include "input/FrameFormat.h"
#include "ports/play/Requests.h"
#include "ports/PortAccess.h"
#include "Tavlo_PlaySDK.h"

using namespace tavlo;

namespace {

constexpr uint32_t kVideoAndAudio = 3; // the kind of every head OpenStreamEx takes

// body(buffer) for a port's stream, open on both the port and the buffer.
template <typename R, typename Body>
R WithOpenStream(uint32_t nPort, R refusal, Body&& body)
{
    return WithOpenPort(nPort, refusal, [&](PlayerPort& p) {
        return p.m_Buffer.IsOpen() ? R(body(p.m_Buffer)) : refusal;
    });
}

// The requests made for the stream go with it.
void CloseIfOpen(PlayerPort& p)
{
    if (p.m_Stream.m_bOpen.load()) {
        p.m_Buffer.Close();
        p.m_Stream.m_bOpen = 0;
    }
    ClearRequests(p.m_Play);
}

// A stream left open in the buffer by closing the port another way (CloseFile)
// is closed too, so that a new stream never starts with the old one's frames.
void CloseBeforeOpening(PlayerPort& p)
{
    CloseIfOpen(p);
    p.m_Buffer.Close();
}

void OpenBufferWithCapacity(PlayerPort& p, uint32_t bufferSize)
{
    p.m_Buffer.SetCapacity(CBuffer::ClampCapacity(bufferSize));
    p.m_Buffer.Open();
    p.m_Stream.m_bOpen = 1;
}

} // namespace

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_OpenStream(uint32_t nPort, const uint8_t* pFileHeadBuf,
                                                        uint32_t nSize, uint32_t nBufPoolSize)
{
    (void)nSize; // the head is always 28 bytes
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        if (pFileHeadBuf == nullptr)
            return 0;
        CloseBeforeOpening(p);
        if (p.m_Stream.StoreHead(pFileHeadBuf, kSysHeadLen).magic != TAVLO_SYSHEAD_MAGIC)
            return 0;
        OpenBufferWithCapacity(p, nBufPoolSize);
        return 1;
    });
}

// The head's magic is not checked and its kind becomes 3. At most 28 bytes are
// taken, so a longer head never runs past the port's copy; a null head is refused.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_OpenStreamEx(uint32_t nPort,
                                                          const uint8_t* pFileHeadBuf,
                                                          uint32_t nSize, uint32_t nBufPoolSize,
                                                          int32_t nSpeedCtrl)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        if (pFileHeadBuf == nullptr)
            return 0;
        CloseBeforeOpening(p);
        PortStream& stream = p.m_Stream;
        stream.StoreHead(pFileHeadBuf, nSize, kVideoAndAudio);
        OpenBufferWithCapacity(p, nBufPoolSize);
        stream.m_bSpeedCtrl = nSpeedCtrl;
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_CloseStream(uint32_t nPort)
{
    return WithOpenPort(nPort, 0, [](PlayerPort& p) {
        CloseIfOpen(p);
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_InputData(uint32_t nPort, const uint8_t* pBuf,
                                                       uint32_t nSize)
{
    return WithOpenPort(nPort, 0, [&](PlayerPort& p) {
        return pBuf != nullptr ? p.m_Buffer.InputData(pBuf, nSize) : 0;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_InputDataEx(uint32_t nPort, const uint8_t* pBuf,
                                                         uint32_t nSize)
{
    return WithOpenPort(nPort, 0, [&](PlayerPort& p) {
        return pBuf != nullptr ? p.m_Buffer.InputFrame(pBuf, nSize) : 0;
    });
}

TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetSourceBufferRemain(uint32_t nPort)
{
    return WithOpenStream(nPort, 0u, [](CBuffer& buffer) {
        const int32_t bytes = buffer.QueuedVideoBytes();
        return bytes > 0 ? uint32_t(bytes) : 0u;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ResetSourceBuffer(uint32_t nPort)
{
    return WithOpenStream(nPort, 0, [](CBuffer& buffer) {
        buffer.ClearVideo();
        buffer.ClearAudio();
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetSourceBufCallBack(uint32_t nPort,
                                                                  uint32_t nThreShold,
                                                                  SourceBufCallBack pfnCallBack,
                                                                  TAVLO_USER nUser,
                                                                  uintptr_t nReserved)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        p.m_Buffer.SetSourceBufCallBack(int32_t(nPort), CBuffer::ClampCapacity(nThreShold),
                                        pfnCallBack, nUser, nReserved);
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ResetSourceBufFlag(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) {
        p.m_Buffer.ArmSourceBufCallBack();
        return 1;
    });
}

TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetStreamOpenMode(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) { return int32_t(p.m_Stream.m_OpenMode.load()); });
}

TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_SetStreamOpenMode(uint32_t nPort, int32_t nMode)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        p.m_Stream.m_OpenMode = OpenMode(nMode);
        return nMode;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetSysHead(uint32_t nPort, SysHead* pHead,
                                                        uint32_t* pLength)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        if (pHead == nullptr || pLength == nullptr)
            return 0;
        *pHead = p.m_Stream.LoadHead();
        *pLength = kSysHeadLen;
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetPlayerBufNumber(uint32_t nPort, uint32_t nNum)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        const uint32_t limit = uint32_t(CBuffer::kDefaultMaxFrames);
        p.m_Buffer.SetMaxFrames(int32_t(nNum > limit ? limit : nNum));
        return 1;
    });
}
