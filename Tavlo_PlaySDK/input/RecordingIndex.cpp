#include "input/RecordingIndex.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace tavlo {

namespace {

constexpr uint32_t kTailBytes = 512000;
constexpr uint32_t kAudioTailBytes = 1024;
constexpr uint32_t kWithoutKeys = RecordingIndex::kCapacity - 1;
constexpr uint32_t kTotalsUnknown = 500;
// Blocks of the index pass, and the payload length below which reading through a
// payload is cheaper than a read call of its own.
constexpr uint32_t kWalkBlockMin = 512;
constexpr uint32_t kWalkBlockSmall = 4096;
constexpr uint32_t kWalkBlockMax = 256 * 1024;
constexpr uint64_t kWalkReadThrough = 16 * 1024;

} // namespace

void RecordingIndex::Reset()
{
    m_nCount = 0;
    std::memset(m_Entries, 0, sizeof m_Entries);
    m_nTotalFrames = 0;
    m_nTotalTime = 0;
    m_nFirstKeyPos = 0;
    SetOrigin(FrameHeader{});
}

void RecordingIndex::Clear()
{
    // Entries behind the count are zero already.
    std::memset(m_Entries, 0, sizeof(FramePos) * m_nCount);
    m_nCount = 0;
    m_nTotalFrames = 0;
    m_nTotalTime = 0;
    std::lock_guard lock(m_csOrigin);
    m_Origin.frameNum = 0;
}

RecordingIndex::Begun RecordingIndex::Begin(platform::File& file, uint32_t fileSize)
{
    m_nFileSize = fileSize;
    uint32_t headPos = 0;
    if (!FindHead(file, headPos))
        return Begun::NoHead;
    uint8_t head[kSysHeadLen];
    file.SetPosition(headPos);
    if (file.Read(head, kSysHeadLen) != int64_t(kSysHeadLen))
        return Begun::NoHead;
    m_Head = LoadSysHead(head);

    if (WalkToFirstKeyFrame(file, headPos + kSysHeadLen))
        return Begun::SecondKeyFrame;
    // Every lookup then answers a zero entry or nothing; the entries are zero already.
    m_nCount = kWithoutKeys;
    return Begun::AtMostOneKeyFrame;
}

bool RecordingIndex::Finish(platform::File& file)
{
    m_nTotalFrames = kTotalsUnknown;
    ScanTail(file);
    if (m_nTotalFrames.load() == 0)
        return false;
    BuildEntries(file);
    return true;
}

bool RecordingIndex::FindHead(platform::File& file, uint32_t& headPos) const
{
    uint8_t block[kSearchBlock];
    uint32_t blockPos = 0;
    file.SetPosition(0);
    for (;;) {
        const int64_t n = file.Read(block, kSearchBlock);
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

bool RecordingIndex::WalkToFirstKeyFrame(platform::File& file, uint32_t from)
{
    uint8_t block[kSearchBlock];
    uint64_t pos = from;
    bool keySeen = false;
    m_nFirstKeyPos = from;

    // The last two headers read: a frame that the end of the file cuts off does
    // not count, so the totals then come from the one before it.
    FrameHeader last{}, previous{};
    int headersRead = 0;
    bool lastCutOff = false;

    for (;;) {
        file.SetPosition(uint32_t(pos));
        const int64_t n = file.Read(block, kSearchBlock);
        if (n <= 0)
            break; // the end of the file behind a whole frame
        uint32_t hit = 0;
        if (!FindStartCode(block, uint32_t(n), kFrameStartCode, hit)) {
            pos += uint64_t(n);
            continue;
        }
        const uint32_t headerPos = uint32_t(pos) + hit;
        uint8_t bytes[kFrameHeaderLen];
        file.SetPosition(headerPos);
        if (file.Read(bytes, kFrameHeaderLen) != int64_t(kFrameHeaderLen))
            break; // a header cut short: the last whole header counts
        const FrameHeader header = LoadFrameHeader(bytes);
        previous = last;
        last = header;
        ++headersRead;
        if (IsKeyFrame(header)) {
            if (keySeen)
                return true;
            keySeen = true;
            SetOrigin(header);
            m_nFirstKeyPos = headerPos;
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
        m_nTotalFrames = counted->frameNum - m_Origin.frameNum;
        m_nTotalTime = RelativeMs(*counted, m_Origin);
    }
    return false;
}

void RecordingIndex::ScanTail(platform::File& file)
{
    const uint32_t tailSize = m_nFileSize < kTailBytes ? m_nFileSize : kTailBytes;
    std::unique_ptr<uint8_t[]> tail(new (std::nothrow) uint8_t[tailSize]);
    if (!tail)
        return; // the totals stay as they are

    const uint32_t kind = m_Head.streamKind;
    uint32_t want;
    if (kind == 1 || kind == 3) {
        want = tailSize;
    } else if (kind == 2) {
        want = kAudioTailBytes;
    } else {
        m_nTotalFrames = 0;
        return;
    }
    file.SetPosition(m_nFileSize - want);
    const int64_t n = file.Read(tail.get(), want);
    const uint64_t got = n > 0 ? uint64_t(n) : 0;

    FrameHeader last = m_Origin;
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
    m_nTotalFrames = last.frameNum - m_Origin.frameNum;
    m_nTotalTime = RelativeMs(last, m_Origin);
}

// The index pass reads blocks and parses every header that lies wholly inside one,
// so that frames close together cost one read between them. A payload that runs past
// the block's end is passed over: the next block starts at the header behind it.
// Blocks grow while the headers lie close together (what lies between them costs
// less to read than another read call would) and shrink to twice what the last run
// of headers took once a long payload is passed over. The headers, the key frames
// taken and the end of the index are those of one header read per frame: a header
// cut short by the end of the file, or not begun before it, ends the index.
void RecordingIndex::BuildEntries(platform::File& file)
{
    // Blocks up to the small one's size are read on the stack; the large one is
    // allocated once a block of its size is wanted (without it, blocks stay small).
    uint8_t small[kWalkBlockSmall];
    std::unique_ptr<uint8_t[]> large;
    uint8_t* block = small;
    uint32_t capacity = kWalkBlockSmall;

    uint32_t count = 0;
    uint64_t pos = m_nFirstKeyPos;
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
            if (!IsFrameHeader(header) || count >= kCapacity) {
                ended = true;
                break;
            }
            if (IsKeyFrame(header))
                m_Entries[count++] = FramePos{header.frameNum - m_Origin.frameNum,
                                              RelativeMs(header, m_Origin), uint32_t(pos + at)};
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
    m_nCount = count;
}

bool RecordingIndex::Find(uint32_t value, uint32_t type, Lookup rule, FramePos& out) const
{
    const uint32_t count = m_nCount;
    if (count == 0)
        return false;
    const bool byFrame = type == 1;
    const uint32_t limit = byFrame ? m_nTotalFrames.load() : m_nTotalTime.load();
    const uint32_t v = value < limit ? value : limit;

    // The first entry past v: a frame number above it, or a time at or above it.
    uint32_t i = 0;
    for (; i < count; ++i) {
        const FramePos& e = m_Entries[i];
        if (byFrame ? e.frameNum > v : e.timeMs >= v)
            break;
    }
    const bool found = i < count;
    switch (rule) {
    case Lookup::AtOrBefore:
        out = !found ? m_Entries[count - 1] : m_Entries[i == 0 ? 0 : i - 1];
        return true;
    case Lookup::Next:
        out = found ? m_Entries[i] : m_Entries[count - 1];
        return true;
    case Lookup::NextOrNone:
        if (!found)
            return false;
        out = m_Entries[i];
        return true;
    }
    return false;
}

} // namespace tavlo
