// Exports of recorded files: opening, closing, totals, key-frame lookups, and the
// end-of-file message and open callback.

#include "input/FrameFormat.h"
#include "ports/play/Requests.h"
#include "ports/PortAccess.h"
#include "ports/threads/PortStop.h"
#include "ports/threads/PortThreads.h"
#include "Tavlo_PlaySDK.h"

using namespace tavlo;

namespace {

// The key-frame exports answer only for an open port in file mode.
template <typename Lookup>
TAVLO_BOOL WithOpenFile(uint32_t nPort, Lookup&& lookup)
{
    return WithOpenPort(nPort, 0, [&](PlayerPort& p) {
        return p.m_Stream.InFileMode() ? lookup(p.m_MP4File) : 0;
    });
}

// The totals answer only for an indexed file in file mode.
template <typename Total>
uint32_t WithIndexedFile(uint32_t nPort, Total&& total)
{
    return WithPort(nPort, 0u, [&](PlayerPort& p) {
        return p.m_MP4File.IsIndexed() && p.m_Stream.InFileMode() ? total(p.m_MP4File) : 0u;
    });
}

// False, with nothing closed, on the port's own thread (which cannot stop itself).
bool CloseFileOf(PlayerPort& p)
{
    if (!StopPort(p))
        return false;
    p.m_MP4File.Close();
    p.m_Stream.m_bOpen = 0;
    ClearRequests(p.m_Play);
    return true;
}

} // namespace

TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetFileHeadLength(void)
{
    return int32_t(kSysHeadLen);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_OpenFile(uint32_t nPort, const char* sFileName)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        PortStream& stream = p.m_Stream;
        // A reader left open behind a stream closed over it (CloseStream clears only
        // the port's flag) is closed too: the new file must not be the old one.
        if ((stream.m_bOpen.load() || p.m_MP4File.IsOpen()) && !CloseFileOf(p))
            return 0;
        ClearRequests(p.m_Play);
        stream.m_OpenMode = OpenMode::File;
        // Its FileRefCallBack runs here holding the reader's mutex: the exports that
        // would wait for the port's sound thread refuse in it.
        const FileOpening opening(p);
        if (!p.m_MP4File.Open(sFileName, int32_t(nPort)))
            return 0;
        SysHead head = stream.LoadHead();
        p.m_MP4File.GetFileHead(&head);
        stream.StoreHead(&head, sizeof head);
        stream.m_bOpen = 1;
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_CloseFile(uint32_t nPort)
{
    return WithOpenPort(nPort, 0, [](PlayerPort& p) { return CloseFileOf(p) ? 1 : 0; });
}

TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetFileTotalFrames(uint32_t nPort)
{
    return WithIndexedFile(nPort, [](CMP4File& file) { return file.TotalFrames(); });
}

TAVLO_API uint32_t TAVLO_CALL Tavlo_MP4Play_GetFileTime(uint32_t nPort)
{
    return WithIndexedFile(nPort, [](CMP4File& file) { return file.TotalTime() / 1000; });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetFileEndMsg(uint32_t nPort, TAVLO_HWND hWnd,
                                                           uint32_t nMsg)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        p.m_MP4File.SetFileEndMsg(hWnd, nMsg);
        return 1;
    });
}

// Always 0, also when the callback is stored; a null callback keeps the earlier one.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetFileRefCallBack(uint32_t nPort,
                                                                FileRefCallBack pFileRefDone,
                                                                TAVLO_USER nUser)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) {
        if (pFileRefDone != nullptr)
            p.m_MP4File.SetFileRefCallBack(pFileRefDone, nUser);
        return 0;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetKeyFramePos(uint32_t nPort, uint32_t nValue,
                                                            uint32_t nType, FramePos* pFramePos)
{
    return WithOpenFile(nPort, [&](CMP4File& file) {
        return file.GetKeyFramePos(nValue, nType, pFramePos);
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetNextKeyFramePos(uint32_t nPort, uint32_t nValue,
                                                                uint32_t nType,
                                                                FramePos* pFramePos)
{
    return WithOpenFile(nPort, [&](CMP4File& file) {
        return file.GetNextKeyFramePos(nValue, nType, pFramePos);
    });
}

// The fourth argument is not used; the entry goes where the fifth points.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_GetKeyFramePosEx(uint32_t nPort, uint32_t nValue,
                                                              uint32_t nType, uint32_t nReserved,
                                                              FramePos* pFramePos)
{
    (void)nReserved;
    return WithOpenFile(nPort, [&](CMP4File& file) {
        return file.GetKeyFramePosEx(nValue, nType, pFramePos);
    });
}
