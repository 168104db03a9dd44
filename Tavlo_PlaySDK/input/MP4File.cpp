#include "input/MP4File.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "platform/window/Window.h"

namespace tavlo {

namespace {

constexpr uint32_t kSearchBlock = 256;
constexpr uint32_t kTailBytes = 512000;
constexpr uint32_t kAudioTailBytes = 1024;
constexpr uint32_t kIndexedWithoutKeys = CMP4File::kIndexCapacity - 1;
constexpr uint32_t kRewindPos = kSysHeadLen;
constexpr uint32_t kTotalsUnknown = 500;
// Blocks of the index pass, and the payload length below which reading through a
// payload is cheaper than a read call of its own.
constexpr uint32_t kWalkBlockMin = 512;
constexpr uint32_t kWalkBlockSmall = 4096;
constexpr uint32_t kWalkBlockMax = 256 * 1024;
constexpr uint64_t kWalkReadThrough = 16 * 1024;

using Lock = std::lock_guard<std::recursive_mutex>;

} // namespace

CMP4File::CMP4File() = default;

// A client closes its files before unloading; the handles close themselves.
CMP4File::~CMP4File() = default;

void CMP4File::ResetIndexState()
{
    m_bIndexed.store(0);
    m_nKeyFrameCount = 0;
    std::memset(m_KeyFrameIndex, 0, sizeof m_KeyFrameIndex);
    m_nTotalFrames = 0;
    m_nTotalTime = 0;
    {
        std::lock_guard lock(m_csFirstHeader);
        m_FirstHeader = FrameHeader{};
    }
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

    uint32_t headPos = 0;
    if (!FindHead(headPos))
        return fail();
    uint8_t head[kSysHeadLen];
    m_hVideoFile.SetPosition(headPos);
    if (m_hVideoFile.Read(head, kSysHeadLen) != int64_t(kSysHeadLen))
        return fail();
    m_FileHead = LoadSysHead(head);

    uint32_t keyPos = 0;
    const WalkResult walk = WalkToFirstKeyFrame(headPos + kSysHeadLen, keyPos);
    if (!walk.secondKey) {
        if (!m_hAudioFile.Open(path))
            return fail();
        m_hVideoFile.SetPosition(keyPos);
        m_hAudioFile.SetPosition(keyPos);
        // Every lookup then answers a zero entry or nothing; the index is already zero.
        m_nKeyFrameCount = int32_t(kIndexedWithoutKeys);
    } else {
        if (!m_hAudioFile.Open(path) || !m_hIndexFile.Open(path))
            return fail();
        m_nTotalFrames = kTotalsUnknown;
        ScanTail();
        if (m_nTotalFrames.load() == 0)
            return fail();
        m_hVideoFile.SetPosition(keyPos);
        m_hAudioFile.SetPosition(keyPos);
        BuildIndex(keyPos);
    }
    m_bIndexed.store(1, std::memory_order_release);
    m_bOpen.store(1, std::memory_order_release);

    // The client learns of the open on its own thread, with the mutex held.
    if (FileRefCallBack callback = m_pfnFileRefCallBack.load())
        callback(m_nPort, m_pFileRefUser.load());
    return 1;
}

bool CMP4File::FindHead(uint32_t& headPos)
{
    uint8_t block[kSearchBlock];
    uint32_t blockPos = 0;
    m_hVideoFile.SetPosition(0);
    for (;;) {
        const int64_t n = m_hVideoFile.Read(block, kSearchBlock);
        if (n <= 0)
            return false;
        uint32_t hit = 0;
        if (FindStartCode(block, uint32_t(n), kHeadStartCode, hit)) {
            headPos = blockPos + hit;
            return true;
        }
        blockPos += uint32_t(n);
    }
}

CMP4File::WalkResult CMP4File::WalkToFirstKeyFrame(uint32_t from, uint32_t& keyPos)
{
    WalkResult result;
    uint8_t block[kSearchBlock];
    uint64_t pos = from;
    bool keySeen = false;
    keyPos = from;

    // The last two headers read: a frame that the end of the file cuts off does
    // not count, so the totals then come from the one before it.
    FrameHeader last{}, previous{};
    int headersRead = 0;
    bool lastCutOff = false;

    for (;;) {
        m_hVideoFile.SetPosition(uint32_t(pos));
        const int64_t n = m_hVideoFile.Read(block, kSearchBlock);
        if (n <= 0)
            break; // the end of the file behind a whole frame
        uint32_t hit = 0;
        if (!FindStartCode(block, uint32_t(n), kFrameStartCode, hit)) {
            pos += uint64_t(n);
            continue;
        }
        const uint32_t headerPos = uint32_t(pos) + hit;
        uint8_t bytes[kFrameHeaderLen];
        m_hVideoFile.SetPosition(headerPos);
        if (m_hVideoFile.Read(bytes, kFrameHeaderLen) != int64_t(kFrameHeaderLen))
            break; // a header cut short: the last whole header counts
        const FrameHeader header = LoadFrameHeader(bytes);
        previous = last;
        last = header;
        ++headersRead;
        if (IsKeyFrame(header)) {
            if (keySeen) {
                result.secondKey = true;
                return result;
            }
            keySeen = true;
            std::lock_guard lock(m_csFirstHeader);
            m_FirstHeader = header;
            keyPos = headerPos;
        }
        const uint64_t next = uint64_t(headerPos) + kFrameHeaderLen + header.dataLen;
        if (next > m_nFileSize) {
            lastCutOff = true;
            break;
        }
        pos = next;
    }

    const FrameHeader* counted = nullptr;
    if (lastCutOff) {
        if (headersRead >= 2)
            counted = &previous;
    } else if (headersRead >= 1) {
        counted = &last;
    }
    if (counted != nullptr) {
        m_nTotalFrames = counted->frameNum - m_FirstHeader.frameNum;
        m_nTotalTime = RelativeMs(*counted, m_FirstHeader);
    }
    return result;
}

void CMP4File::ScanTail()
{
    const uint32_t tailSize = m_nFileSize < kTailBytes ? m_nFileSize : kTailBytes;
    std::unique_ptr<uint8_t[]> tail(new (std::nothrow) uint8_t[tailSize]);
    if (!tail)
        return; // the totals stay as they are

    const uint32_t kind = m_FileHead.streamKind;
    uint32_t want;
    if (kind == 1 || kind == 3) {
        want = tailSize;
    } else if (kind == 2) {
        want = kAudioTailBytes;
    } else {
        m_nTotalFrames = 0;
        return;
    }
    m_hIndexFile.SetPosition(m_nFileSize - want);
    const int64_t n = m_hIndexFile.Read(tail.get(), want);
    const uint64_t got = n > 0 ? uint64_t(n) : 0;

    FrameHeader last = m_FirstHeader;
    uint64_t q = 0;
    while (q < got) {
        uint32_t hit = 0;
        if (!FindStartCode(tail.get() + q, uint32_t(got - q), kFrameStartCode, hit))
            break;
        const uint64_t at = q + hit;
        if (at + kFrameHeaderLen > got)
            break;
        const FrameHeader header = LoadFrameHeader(tail.get() + at);
        if (kind == 2 || !IsAudioFrame(header))
            last = header;
        // Kinds 1 and 3 go on while 5 bytes or more are left, kind 2 while any is.
        // The two agree: a search over fewer than 5 bytes finds nothing.
        q = at + kFrameHeaderLen + header.dataLen;
        if (kind == 2 ? !(q < got) : !(q + 4 < got))
            break;
    }
    m_nTotalFrames = last.frameNum - m_FirstHeader.frameNum;
    m_nTotalTime = RelativeMs(last, m_FirstHeader);
}

// The index pass reads blocks and parses every header that lies wholly inside one,
// so that frames close together cost one read between them. A payload that runs past
// the block's end is passed over: the next block starts at the header behind it.
// Blocks grow while the headers lie close together (what lies between them costs
// less to read than another read call would) and shrink to twice what the last run
// of headers took once a long payload is passed over. The headers, the key frames
// taken and the end of the index are those of one header read per frame: a header
// cut short by the end of the file, or not begun before it, ends the index.
void CMP4File::BuildIndex(uint32_t from)
{
    // Blocks up to the small one's size are read on the stack; the large one is
    // allocated once a block of its size is wanted (without it, blocks stay small).
    uint8_t small[kWalkBlockSmall];
    std::unique_ptr<uint8_t[]> large;
    uint8_t* block = small;
    uint32_t capacity = kWalkBlockSmall;

    platform::File& file = m_hIndexFile;
    uint32_t count = 0;
    uint64_t pos = from;
    uint32_t want = kWalkBlockMin;
    for (bool ended = false; !ended;) {
        if (want > capacity && !large) {
            large.reset(new (std::nothrow) uint8_t[kWalkBlockMax]);
            if (large) {
                block = large.get();
                capacity = kWalkBlockMax;
            }
        }
        want = std::min(want, capacity);
        file.SetPosition(uint32_t(pos));
        const int64_t n = file.Read(block, want);
        if (n < int64_t(kFrameHeaderLen))
            break;
        const uint64_t got = uint64_t(n);
        uint64_t at = 0;         // the next header, from the block's start
        uint64_t headersEnd = 0; // behind the last header parsed
        while (!ended && at + kFrameHeaderLen <= got) {
            const FrameHeader header = LoadFrameHeader(block + at);
            // This pass does not resynchronise: a damaged header ends the index.
            if (!IsFrameHeader(header) || count >= kIndexCapacity) {
                ended = true;
                break;
            }
            if (IsKeyFrame(header))
                m_KeyFrameIndex[count++] = FramePos{header.frameNum - m_FirstHeader.frameNum,
                                                    RelativeMs(header, m_FirstHeader),
                                                    uint32_t(pos + at)};
            headersEnd = at + kFrameHeaderLen;
            const uint64_t next = pos + headersEnd + header.dataLen;
            // A move past 2^32 - 1 cannot be made.
            ended = next > UINT32_MAX;
            at = next - pos;
        }
        // A short block ends at the file's end: the next header is not wholly there.
        ended = ended || got < want;
        if (at < got + kWalkReadThrough) {
            want = std::min(want * 2, kWalkBlockMax);
        } else {
            uint32_t run = kWalkBlockMin;
            while (run < 2 * headersEnd && run < kWalkBlockMax)
                run *= 2;
            want = run;
        }
        pos += at;
    }
    m_nKeyFrameCount = int32_t(count);
}

int CMP4File::Close()
{
    Lock lock(m_hMutex);
    CloseHandles();
    m_bOpen.store(0);
    m_bIndexed.store(0);
    // Entries behind the count are zero already.
    std::memset(m_KeyFrameIndex, 0, sizeof(FramePos) * uint32_t(m_nKeyFrameCount));
    m_nKeyFrameCount = 0;
    m_nTotalFrames = 0;
    m_nTotalTime = 0;
    {
        std::lock_guard lock(m_csFirstHeader);
        m_FirstHeader.frameNum = 0;
    }
    m_bEndMsgPosted = 0;
    return 1;
}

int CMP4File::GetFileHead(SysHead* out)
{
    Lock lock(m_hMutex);
    if (!m_bOpen.load() || out == nullptr)
        return 0;
    *out = m_FileHead;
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
    uint8_t block[kSearchBlock];
    for (;;) {
        const uint32_t blockPos = file.Position();
        const int64_t n = file.Read(block, kSearchBlock);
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
        if (!FindKeyFrame(value, type, Lookup::AtOrBefore, pos))
            return 0;
        m_hVideoFile.SetPosition(pos.filePos);
        if (m_FileHead.streamKind == 3)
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
    return WhileIndexed([&] { return out != nullptr ? FindKeyFrame(value, type, rule, *out) : 0; });
}

int CMP4File::FindKeyFrame(uint32_t value, uint32_t type, Lookup rule, FramePos& out) const
{
    const uint32_t count = uint32_t(m_nKeyFrameCount);
    if (count == 0)
        return 0;
    const bool byFrame = type == 1;
    const uint32_t limit = byFrame ? m_nTotalFrames.load() : m_nTotalTime.load();
    const uint32_t v = value < limit ? value : limit;

    // The first entry past v: a frame number above it, or a time at or above it.
    uint32_t i = 0;
    for (; i < count; ++i) {
        const FramePos& e = m_KeyFrameIndex[i];
        if (byFrame ? e.frameNum > v : e.timeMs >= v)
            break;
    }
    const bool found = i < count;
    switch (rule) {
    case Lookup::AtOrBefore:
        out = !found ? m_KeyFrameIndex[count - 1] : m_KeyFrameIndex[i == 0 ? 0 : i - 1];
        return 1;
    case Lookup::Next:
        out = found ? m_KeyFrameIndex[i] : m_KeyFrameIndex[count - 1];
        return 1;
    case Lookup::NextOrNone:
        if (!found)
            return 0;
        out = m_KeyFrameIndex[i];
        return 1;
    }
    return 0;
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
