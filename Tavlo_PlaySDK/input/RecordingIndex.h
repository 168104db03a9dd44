#pragma once
// The index of a recording, built from its bytes when the file opens: the head, the
// origin (the first key frame's header) and its offset, the totals (from the walk, or
// from the file's tail), and up to 36,000 key frames from the first one on, held
// inside the object.
// Answers the key-frame lookups. Building and clearing are not locked; the totals
// and the origin may be read by other threads meanwhile.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "input/FrameFormat.h"
#include "platform/file/File.h"

namespace tavlo {

class RecordingIndex {
public:
    static constexpr uint32_t kCapacity = 36000;
    // Blocks of every start-code search in a recording.
    static constexpr uint32_t kSearchBlock = 256;

    // How the walk from the head ended: no head (or one cut short); at most one key
    // frame, which completes the index (35,999 zero entries, the totals from the
    // walk); or a second key frame, which leaves the totals and entries to Finish.
    enum class Begun { NoHead, AtMostOneKeyFrame, SecondKeyFrame };
    // The key-frame lookups: the last entry before the first one past the value (the
    // first entry when none is before it, the last when none is past it), the first
    // one past it (the last when none is), and the first one past it or none.
    enum class Lookup { AtOrBefore, Next, NextOrNone };

    RecordingIndex() = default;
    RecordingIndex(const RecordingIndex&) = delete;
    RecordingIndex& operator=(const RecordingIndex&) = delete;

    // Everything zero but the head: the entries, the count, the totals, the whole
    // origin and its offset.
    void Reset();
    // What a close clears: the entries, the count, the totals and the origin's frame
    // number; the head and the rest of the origin stay.
    void Clear();

    // Finds the head in file (fileSize bytes, below 2^32) from offset 0 and walks to
    // the first key frame behind it, stopping at a second one.
    Begun Begin(platform::File& file, uint32_t fileSize);
    // After SecondKeyFrame: the totals from the tail of the file and the entries from
    // the first key frame on, read through file (a handle of its own). False when the
    // totals come to 0 frames: the recording is not taken.
    bool Finish(platform::File& file);

    const SysHead& Head() const { return m_Head; }
    // The first key frame's header offset: the byte behind the head without one.
    uint32_t FirstKeyPos() const { return m_nFirstKeyPos; }
    uint32_t TotalFrames() const { return m_nTotalFrames.load(); }
    uint32_t TotalTime() const { return m_nTotalTime.load(); }
    // Copied under its own lock: it is read while another thread builds or clears.
    FrameHeader Origin() const
    {
        std::lock_guard lock(m_csOrigin);
        return m_Origin;
    }
    uint32_t Count() const { return m_nCount; }
    // Count() entries in file order.
    const FramePos* Entries() const { return m_Entries; }

    // type 1: value is a frame number from the first key frame; other types:
    // milliseconds after it. The value is first limited to the totals. False on an
    // index without entries, or when NextOrNone finds none.
    bool Find(uint32_t value, uint32_t type, Lookup rule, FramePos& out) const;

private:
    bool FindHead(platform::File& file, uint32_t& headPos) const;
    // True when a second key frame ends the walk; otherwise the totals come from it.
    bool WalkToFirstKeyFrame(platform::File& file, uint32_t from);
    void ScanTail(platform::File& file);
    void BuildEntries(platform::File& file);
    void SetOrigin(const FrameHeader& origin)
    {
        std::lock_guard lock(m_csOrigin);
        m_Origin = origin;
    }

    SysHead m_Head{};
    uint32_t m_nFileSize = 0;
    uint32_t m_nFirstKeyPos = 0;
    std::atomic<uint32_t> m_nTotalFrames{0};
    std::atomic<uint32_t> m_nTotalTime{0};
    mutable std::mutex m_csOrigin;
    FrameHeader m_Origin{}; // written under m_csOrigin
    uint32_t m_nCount = 0;
    FramePos m_Entries[kCapacity]{};
};

} // namespace tavlo
