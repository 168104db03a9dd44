// Exports of recorded files: opening, closing, totals, key-frame lookups, and the
// end-of-file message and open callback.


#include "Tavlo_PlaySDK.h"
#include "input/FrameFormat.h"
#include "ports/PlayerPort.h"
#include "ports/PortStop.h"

using namespace tavlo;

namespace {

constexpr int32_t kFileMode = 0;

bool InFileMode(const PlayerPort& p)
{
    return p.m_nStreamOpenMode.load() == kFileMode;
}

// The key-frame exports answer only for an open port in file mode.
CMP4File* LookupFile(uint32_t nPort)
{
    PlayerPort* p = ClientPort(nPort);
    if (p == nullptr || !InFileMode(*p) || !p->m_bOpen.load())
        return nullptr;
    return &p->m_MP4File;
}

} // namespace

TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetFileHeadLength(void)
{
    return int32_t(kSysHeadLen);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_OpenFile(uint32_t nPort, const char* sFileName)
{
    PlayerPort* p = ClientPort(nPort);
    if (p == nullptr)
        return 0;
    // A reader left open behind a stream closed over it (CloseStream clears only
    // the port's flag) is closed too: the new file must not be the old one.
    if (p->m_bOpen.load() || p->m_MP4File.IsOpen()) {
        StopPort(*p);
        p->m_MP4File.Close();
        p->m_bOpen = 0;
    }
    p->m_nStreamOpenMode = kFileMode;
    if (!p->m_MP4File.Open(sFileName, int32_t(nPort)))
        return 0;
    p->m_MP4File.GetFileHead(&p->m_SysHead);
    p->m_bOpen = 1;
    return 1;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_CloseFile(uint32_t nPort)
{
    PlayerPort* p = ClientPort(nPort);
    if (p == nullptr || !p->m_bOpen.load())
        return 0;
    StopPort(*p);
    p->m_MP4File.Close();
    p->m_bOpen = 0;
    return 1;
}

TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetFileTotalFrames(uint32_t nPort)
{
    PlayerPort* p = ClientPort(nPort);
    if (p == nullptr || !p->m_MP4File.IsIndexed() || !InFileMode(*p))
        return 0;
    return p->m_MP4File.TotalFrames();
}

TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetFileTime(uint32_t nPort)
{
    PlayerPort* p = ClientPort(nPort);
    if (p == nullptr || !p->m_MP4File.IsIndexed() || !InFileMode(*p))
        return 0;
    return p->m_MP4File.TotalTime() / 1000;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetFileEndMsg(uint32_t nPort, TAVLO_HWND hWnd,
                                                           uint32_t nMsg)
{
    PlayerPort* p = ClientPort(nPort);
    if (p == nullptr)
        return 0;
    p->m_MP4File.SetFileEndMsg(hWnd, nMsg);
    return 1;
}

// Always 0, also when the callback is stored; a null callback keeps the earlier one.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetFileRefCallBack(uint32_t nPort,
                                                                FileRefCallBack pFileRefDone,
                                                                TAVLO_USER nUser)
{
    PlayerPort* p = ClientPort(nPort);
    if (p != nullptr && pFileRefDone != nullptr)
        p->m_MP4File.SetFileRefCallBack(pFileRefDone, nUser);
    return 0;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetKeyFramePos(uint32_t nPort, uint32_t nValue,
                                                            uint32_t nType, FramePos* pFramePos)
{
    CMP4File* file = LookupFile(nPort);
    return file != nullptr ? file->GetKeyFramePos(nValue, nType, pFramePos) : 0;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetNextKeyFramePos(uint32_t nPort, uint32_t nValue,
                                                                uint32_t nType,
                                                                FramePos* pFramePos)
{
    CMP4File* file = LookupFile(nPort);
    return file != nullptr ? file->GetNextKeyFramePos(nValue, nType, pFramePos) : 0;
}

// The fourth argument is not used; the entry goes where the fifth points.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetKeyFramePosEx(uint32_t nPort, uint32_t nValue,
                                                              uint32_t nType, uint32_t nReserved,
                                                              FramePos* pFramePos)
{
    (void)nReserved;
    CMP4File* file = LookupFile(nPort);
    return file != nullptr ? file->GetKeyFramePosEx(nValue, nType, pFramePos) : 0;
}
