#pragma once
// A recording's index built from a file as the reader builds it at open: the head
// and the walk through one handle, the tail and the entries through another.

#include <memory>
#include <string>

#include "input/RecordingIndex.h"
#include "platform/file/File.h"

namespace tavlo::test {

struct BuiltIndex {
    // Held on the heap: the entries take 432,000 bytes.
    std::unique_ptr<RecordingIndex> index = std::make_unique<RecordingIndex>();
    RecordingIndex::Begun begun = RecordingIndex::Begun::NoHead;
    // The index is complete and the recording taken.
    bool taken = false;
};

// Builds into out.index (reset first); the file must be below 2^32 bytes.
inline void BuildIndex(const std::string& path, BuiltIndex& out)
{
    out.index->Reset();
    out.taken = false;
    out.begun = RecordingIndex::Begun::NoHead;
    platform::File walk, tail;
    if (!walk.Open(path.c_str()))
        return;
    out.begun = out.index->Begin(walk, uint32_t(walk.Size()));
    if (out.begun == RecordingIndex::Begun::SecondKeyFrame)
        out.taken = tail.Open(path.c_str()) && out.index->Finish(tail);
    else
        out.taken = out.begun == RecordingIndex::Begun::AtMostOneKeyFrame;
}

inline BuiltIndex BuildIndex(const std::string& path)
{
    BuiltIndex out;
    BuildIndex(path, out);
    return out;
}

} // namespace tavlo::test
