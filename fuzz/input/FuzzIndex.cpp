// Builds the recording index over arbitrary bytes as the reader does at open and
// asks it every lookup. The origin is the key-frame header at the first key frame's
// offset; without a second key frame the index holds 35,999 zero entries; with one it
// holds what the plain walk of one header read per frame finds from the first key
// frame. Every lookup answers one of the entries, the two forward lookups agree, and
// a clear leaves nothing to find.
//
// Input: the bytes of the recording; its first 16 bytes also give the lookup values.

#include <cstdint>
#include <cstring>
#include <vector>

#include "PlainIndexWalk.h"
#include "ScratchFile.h"
#include "input/FrameFormat.h"
#include "input/RecordingIndex.h"
#include "platform/file/File.h"

namespace {

using tavlo::RecordingIndex;
using Lookup = RecordingIndex::Lookup;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool Same(const FramePos& a, const FramePos& b)
{
    return a.frameNum == b.frameNum && a.timeMs == b.timeMs && a.filePos == b.filePos;
}

bool IsEntry(const RecordingIndex& index, const FramePos& pos)
{
    for (uint32_t i = 0; i < index.Count(); ++i)
        if (Same(index.Entries()[i], pos))
            return true;
    return false;
}

void CheckOrigin(const RecordingIndex& index, const uint8_t* data, size_t size)
{
    const FrameHeader origin = index.Origin();
    if (!tavlo::IsKeyFrame(origin)) {
        const FrameHeader none{};
        Check(std::memcmp(&origin, &none, sizeof none) == 0);
        Check(index.FirstKeyPos() <= size);
        return;
    }
    const uint64_t at = index.FirstKeyPos();
    Check(at + tavlo::kFrameHeaderLen <= size);
    Check(std::memcmp(data + at, &origin, tavlo::kFrameHeaderLen) == 0);
}

void CheckLookups(const RecordingIndex& index, const uint32_t (&values)[4])
{
    for (uint32_t value : values) {
        for (uint32_t type : {1u, 2u}) {
            FramePos before{}, next{}, nextOrNone{};
            const bool gotBefore = index.Find(value, type, Lookup::AtOrBefore, before);
            const bool gotNext = index.Find(value, type, Lookup::Next, next);
            const bool gotNone = index.Find(value, type, Lookup::NextOrNone, nextOrNone);
            Check(gotBefore == (index.Count() > 0) && gotNext == gotBefore);
            Check(!gotNone || gotNext);
            if (!gotBefore)
                continue;
            Check(IsEntry(index, before) && IsEntry(index, next));
            // Without an entry past the value, Next answers the last one.
            Check(gotNone ? Same(next, nextOrNone)
                          : Same(next, index.Entries()[index.Count() - 1]));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RecordingIndex* index = new RecordingIndex;
    // The reader takes no file of 2^32 bytes or more.
    if (size > UINT32_MAX || !tavlo::fuzz::WriteScratch(data, size))
        return 0;
    const std::string& path = tavlo::fuzz::ScratchPath();
    tavlo::platform::File walk, tail;
    if (!walk.Open(path.c_str()) || !tail.Open(path.c_str()))
        return 0;

    index->Reset();
    const RecordingIndex::Begun begun = index->Begin(walk, uint32_t(size));
    if (begun == RecordingIndex::Begun::NoHead) {
        Check(index->Count() == 0);
        return 0;
    }
    CheckOrigin(*index, data, size);
    if (begun == RecordingIndex::Begun::AtMostOneKeyFrame) {
        Check(index->Count() == RecordingIndex::kCapacity - 1);
        for (uint32_t i = 0; i < index->Count(); ++i)
            Check(Same(index->Entries()[i], FramePos{0, 0, 0}));
    } else if (!index->Finish(tail)) {
        Check(index->TotalFrames() == 0);
        return 0;
    } else {
        const std::vector<FramePos> want =
            tavlo::test::PlainIndexWalk(path, index->FirstKeyPos(), index->Origin());
        Check(index->Count() == want.size() && !want.empty());
        for (uint32_t i = 0; i < index->Count(); ++i)
            Check(Same(index->Entries()[i], want[i]));
    }

    uint32_t values[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 16 && i < size; ++i)
        values[i / 4] |= uint32_t(data[i]) << (8 * (i % 4));
    // Values within the totals or just beyond them, and any values.
    values[2] = uint32_t(values[2] % (uint64_t(index->TotalTime()) + 2));
    values[3] = uint32_t(values[3] % (uint64_t(index->TotalFrames()) + 2));
    CheckLookups(*index, values);

    index->Clear();
    FramePos pos{};
    Check(index->Count() == 0 && !index->Find(0, 1, Lookup::AtOrBefore, pos));
    return 0;
}
