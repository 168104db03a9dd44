#pragma once
// Helpers of the input tests: a private temporary folder, recordings written into
// it, and the frame records a reader hands back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "RecWriter.h"
#include "input/FrameFormat.h"

namespace tavlo::test {

class TempDir {
public:
    TempDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-input-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = (std::filesystem::path(m_path) / name).string();
        EXPECT_TRUE(rec::SaveFile(path, bytes)) << path;
        return path;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The FramePos a reader should give for a frame the writer wrote.
inline FramePos ExpectedPos(const rec::WrittenFrame& frame, const FrameHeader& origin)
{
    return FramePos{frame.header.frameNum - origin.frameNum, RelativeMs(frame.header, origin),
                    frame.offset};
}

inline bool SamePos(const FramePos& a, const FramePos& b)
{
    return a.frameNum == b.frameNum && a.timeMs == b.timeMs && a.filePos == b.filePos;
}

inline std::vector<rec::WrittenFrame> VideoFrames(const std::vector<rec::WrittenFrame>& all)
{
    std::vector<rec::WrittenFrame> out;
    for (const auto& f : all)
        if (!IsAudioFrame(f.header))
            out.push_back(f);
    return out;
}

inline std::vector<rec::WrittenFrame> KeyFrames(const std::vector<rec::WrittenFrame>& all)
{
    std::vector<rec::WrittenFrame> out;
    for (const auto& f : all)
        if (IsKeyFrame(f.header))
            out.push_back(f);
    return out;
}

// A recording of pattern video (and audio when codecs are given).
inline rec::Recording PatternRecording(rec::RecordingPlan plan, uint32_t keyInterval,
                                       uint32_t keyBytes = 600, uint32_t deltaBytes = 200)
{
    rec::PatternVideoSource video(352, 288, keyInterval, keyBytes, deltaBytes);
    return rec::WriteRecording(plan, video);
}

} // namespace tavlo::test
