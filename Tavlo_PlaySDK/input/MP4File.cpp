#include "input/MP4File.h"

#include <thread>

#include "platform/window/Window.h"

namespace tavlo {

namespace {

constexpr uint32_t kRewindPos = kSysHeadLen;

using Lock = std::lock_guard<std::recursive_mutex>;

} // namespace

CMP4File::CMP4File() = default;

// A client closes its files before unloading; the handles close themselves.
CMP4File::~CMP4File() = default;

void CMP4File::ResetIndexState()
{
    m_bIndexed.store(0);
    m_Index.Reset();
    m_bEndMsgPosted = 0;
}

void CMP4File::CloseHandles()
{
    m_hVideoFile.Close();
    m_hAudioFile.Close();
    m_hIndexFile.Close();
}

int CMP4File::Open(const char* path, int32_t port)
{
    Lock lock(m_hMutex);
    if (m_bOpen.load())
        return 1;
    m_nPort = port;
    ResetIndexState();

    auto fail = [this] {
        CloseHandles();
        ResetIndexState();
        return 0;
    };

    if (!m_hVideoFile.Open(path))
        return 0;
    // A size of 4 GiB or more is refused whole rather than by its low 32 bits.
    const uint64_t size = m_hVideoFile.Size();
    if (size < kMinFileSize || size > kMaxFileSize)
        return fail();
    m_nFileSize = uint32_t(size);

    // The head and the first key frame are found through the video handle, the
    // totals and the entries through a handle of the index's own.
    const RecordingIndex::Begun begun = m_Index.Begin(m_hVideoFile, m_nFileSize);
    if (begun == RecordingIndex::Begun::NoHead)
        return fail();
    if (!m_hAudioFile.Open(path))
        return fail();
    if (begun == RecordingIndex::Begun::SecondKeyFrame) {
        if (!m_hIndexFile.Open(path) || !m_Index.Finish(m_hIndexFile))
            return fail();
    }
    m_hVideoFile.SetPosition(m_Index.FirstKeyPos());
    m_hAudioFile.SetPosition(m_Index.FirstKeyPos());
    m_bIndexed.store(1, std::memory_order_release);
    m_bOpen.store(1, std::memory_order_release);

    // The client learns of the open on its own thread, with the mutex held.
    if (FileRefCallBack callback = m_pfnFileRefCallBack.load())
        callback(m_nPort, m_pFileRefUser.load());
    return 1;
}

int CMP4File::Close()
{
    Lock lock(m_hMutex);
    CloseHandles();
    m_bOpen.store(0);
    m_bIndexed.store(0);
    m_Index.Clear();
    m_bEndMsgPosted = 0;
    return 1;
}

int CMP4File::GetFileHead(SysHead* out)
{
    Lock lock(m_hMutex);
    if (!m_bOpen.load() || out == nullptr)
        return 0;
    *out = m_Index.Head();
    return 1;
}

bool CMP4File::ReadHeaderAt(platform::File& file, FrameHeader& header)
{
    uint8_t bytes[kFrameHeaderLen];
    if (file.Read(bytes, kFrameHeaderLen) != int64_t(kFrameHeaderLen))
        return false;
    header = LoadFrameHeader(bytes);
    return true;
}

bool CMP4File::Resynchronise(platform::File& file, FrameHeader& header)
{
    uint8_t block[RecordingIndex::kSearchBlock];
    for (;;) {
        const uint32_t blockPos = file.Position();
        const int64_t n = file.Read(block, RecordingIndex::kSearchBlock);
        if (n <= 0)
            return false;
        uint32_t hit = 0;
        if (FindStartCode(block, uint32_t(n), kFrameStartCode, hit)) {
            file.SetPosition(blockPos + hit);
            return ReadHeaderAt(file, header) && IsFrameHeader(header);
        }
    }
}

bool CMP4File::NextHeader(platform::File& file, ReaderKind kind, FrameHeader& header)
{
    FrameHeader h;
    bool got = ReadHeaderAt(file, h);
    for (;;) {
        if (!got)
            return false;
        if (!IsFrameHeader(h) && !Resynchronise(file, h))
            return false;
        const bool other = (kind == ReaderKind::Video) == IsAudioFrame(h);
        if (!other) {
            header = h;
            return true;
        }
        // A frame of the other reader's kind is passed over.
        if (!SkipPayload(file, h.dataLen))
            return false;
        got = ReadHeaderAt(file, h);
    }
}

bool CMP4File::SkipPayload(platform::File& file, uint32_t dataLen)
{
    // A length that would carry the position past 2^32 - 1 is the end of the
    // file: the reader stays there rather than wrapping back into the file.
    if (!file.Skip(dataLen)) {
        file.SetPosition(m_nFileSize);
        return false;
    }
    return file.Position() < m_nFileSize;
}

int CMP4File::EndOfFile(uint32_t* length, bool* atEnd)
{
    *length = 0;
    if (atEnd != nullptr)
        *atEnd = true;
    else
        PostFileEndMsg();
    return 0;
}

void CMP4File::PostFileEndMsg()
{
    Lock lock(m_hMutex);
    if (!m_bOpen.load())
        return;
    const TAVLO_HWND window = m_hEndMsgWnd.load();
    const uint32_t message = m_nEndMsg.load();
    if (window != 0 && message != 0 && !m_bEndMsgPosted) {
        platform::PostWindowMessage(window, message, uintptr_t(uint32_t(m_nPort)), 0);
        m_bEndMsgPosted = 1;
    }
}

int CMP4File::ReadVideoFrame(uint8_t* buffer, uint32_t* length, FrameHeader* header,
                             int32_t* width, int32_t* height)
{
    return ReadFrame(ReaderKind::Video, buffer, length, header, width, height);
}

int CMP4File::ReadVideoFrameHoldingEnd(uint8_t* buffer, uint32_t* length, FrameHeader* header,
                                       int32_t* width, int32_t* height, bool* atEnd)
{
    *atEnd = false;
    return ReadFrame(ReaderKind::Video, buffer, length, header, width, height, atEnd);
}

int CMP4File::ReadAudioFrame(uint8_t* buffer, uint32_t* length, FrameHeader* header)
{
    return ReadFrame(ReaderKind::Audio, buffer, length, header, nullptr, nullptr);
}

// Each reader has its own handle and passes over the other kind's frames. A frame
// above the kind's payload limit is consumed without being delivered: the next call
// resynchronises behind it. A payload cut short by the end of the file is never
// delivered by the audio reader; the video reader delivers it unless the payload's
// announced end lies at or beyond the file's end.
int CMP4File::ReadFrame(ReaderKind kind, uint8_t* buffer, uint32_t* length, FrameHeader* header,
                        int32_t* width, int32_t* height, bool* atEnd)
{
    Lock lock(m_hMutex);
    if (!m_bOpen.load() || buffer == nullptr || length == nullptr || header == nullptr)
        return 0;
    const bool video = kind == ReaderKind::Video;
    platform::File& file = video ? m_hVideoFile : m_hAudioFile;
    *length = 0;
    FrameHeader h;
    if (!NextHeader(file, kind, h))
        return EndOfFile(length, atEnd);
    if (h.dataLen > (video ? kMaxVideoPayload : kMaxAudioPayload))
        return 0;
    *header = h;
    if (IsKeyFrame(h)) {
        if (width != nullptr)
            *width = h.width;
        if (height != nullptr)
            *height = h.height;
    }
    const int64_t n = file.Read(buffer, h.dataLen);
    const uint32_t got = n > 0 ? uint32_t(n) : 0;
    if (got < h.dataLen) {
        if (!video)
            return 0; // the next call meets the end of the file
        if (!SkipPayload(file, h.dataLen))
            return EndOfFile(length, atEnd);
    }
    *length = got;
    return 1;
}

template <class Body>
int CMP4File::WhileIndexed(Body body)
{
    {
        Lock lock(m_hMutex);
        if (m_bOpen.load() && m_bIndexed.load())
            return body();
    }
    std::this_thread::sleep_for(kClosedPause);
    return 0;
}

int CMP4File::Seek(uint32_t value, uint32_t type)
{
    return WhileIndexed([&] {
        FramePos pos;
        if (!m_Index.Find(value, type, Lookup::AtOrBefore, pos))
            return 0;
        m_hVideoFile.SetPosition(pos.filePos);
        if (m_Index.Head().streamKind == 3)
            m_hAudioFile.SetPosition(pos.filePos);
        return 1;
    });
}

void CMP4File::SyncAudioReader()
{
    Lock lock(m_hMutex);
    if (m_bOpen.load())
        m_hAudioFile.SetPosition(m_hVideoFile.Position());
}

void CMP4File::Rewind()
{
    Lock lock(m_hMutex);
    if (!m_bOpen.load())
        return;
    m_hVideoFile.SetPosition(kRewindPos);
    m_hAudioFile.SetPosition(kRewindPos);
    m_bEndMsgPosted = 0;
}

uint32_t CMP4File::VideoPosition()
{
    Lock lock(m_hMutex);
    return m_hVideoFile.Position();
}

uint32_t CMP4File::AudioPosition()
{
    Lock lock(m_hMutex);
    return m_hAudioFile.Position();
}

int CMP4File::LookUp(uint32_t value, uint32_t type, Lookup rule, FramePos* out)
{
    return WhileIndexed(
        [&] { return out != nullptr && m_Index.Find(value, type, rule, *out) ? 1 : 0; });
}

int CMP4File::GetKeyFramePos(uint32_t value, uint32_t type, FramePos* out)
{
    return LookUp(value, type, Lookup::AtOrBefore, out);
}

int CMP4File::GetNextKeyFramePos(uint32_t value, uint32_t type, FramePos* out)
{
    return LookUp(value, type, Lookup::Next, out);
}

int CMP4File::GetKeyFramePosEx(uint32_t value, uint32_t type, FramePos* out)
{
    return LookUp(value, type, Lookup::NextOrNone, out);
}

} // namespace tavlo
