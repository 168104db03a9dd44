#pragma once
// The index walk at its plainest, to hold the reader's against: one 36-byte read per
// header from the first key frame on, each payload moved over by position. It ends at
// a header cut short or not begun before the file's end, a header without start code,
// a move past 2^32 - 1, or a full index.

#include <string>
#include <vector>

#include "input/FrameFormat.h"
#include "input/RecordingIndex.h"
#include "platform/file/File.h"

namespace tavlo::test {

inline std::vector<FramePos> PlainIndexWalk(const std::string& path, uint32_t from,
                                            const FrameHeader& origin)
{
    std::vector<FramePos> index;
    platform::File file;
    if (!file.Open(path.c_str()))
        return index;
    file.SetPosition(from);
    for (;;) {
        const uint32_t at = file.Position();
        uint8_t bytes[kFrameHeaderLen];
        if (file.Read(bytes, kFrameHeaderLen) != int64_t(kFrameHeaderLen))
            break;
        const FrameHeader h = LoadFrameHeader(bytes);
        if (!IsFrameHeader(h) || index.size() >= RecordingIndex::kCapacity)
            break;
        if (IsKeyFrame(h))
            index.push_back(FramePos{h.frameNum - origin.frameNum, RelativeMs(h, origin), at});
        if (!file.Skip(h.dataLen))
            break;
    }
    return index;
}

} // namespace tavlo::test
