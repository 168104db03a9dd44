#pragma once
// Helpers of the input tests: a private temporary folder, recordings written into
// it, the frame records a reader hands back, and threads joined within a limit.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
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

// A thread of a test, joined within a time limit. A thread still running at the
// limit fails the test and ends the process: it may still use the test's objects.
class TestThread {
public:
    static constexpr std::chrono::seconds kJoinLimit{30};

    template <class Body>
    explicit TestThread(Body body)
        : m_thread([this, body = std::move(body)]() mutable {
              body();
              m_ended.set_value();
          })
    {
    }
    ~TestThread() { Join(); }
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;

    void Join(std::chrono::milliseconds limit = kJoinLimit)
    {
        if (!m_thread.joinable())
            return;
        if (m_end.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "a test thread did not end within " << limit.count() << " ms";
            std::fflush(stdout);
            std::_Exit(1);
        }
        m_thread.join();
    }

private:
    std::promise<void> m_ended;
    std::future<void> m_end = m_ended.get_future();
    std::thread m_thread;
};

// A requested buffer capacity and the capacity taken.
struct ClampCase {
    uint32_t requested;
    uint32_t capacity;
};

inline void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << c.requested << " requested: " << c.capacity << " bytes";
}

inline std::string ClampCaseName(const ::testing::TestParamInfo<ClampCase>& info)
{
    return "Requested" + std::to_string(info.param.requested);
}

// A whole frame handed with a length that differs from 36 + dataLen by extra.
struct FrameLengthCase {
    const char* name;
    int32_t extra;
    int result;
};

inline void PrintTo(const FrameLengthCase& c, std::ostream* os)
{
    *os << (c.extra >= 0 ? "+" : "") << c.extra << " bytes: " << (c.result ? "queued" : "refused");
}

// The frame, with a spare byte behind it for a length one byte long.
inline std::vector<uint8_t> WholeFrameBytes(const FrameHeader& header)
{
    std::vector<uint8_t> bytes(sizeof header + header.dataLen + 1, 5);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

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

// 50 pattern frames of stream kind 1 with key frames 0, 10, 20, 30 and 40, damaged
// as asked.
inline rec::Recording DamagedRecording(std::vector<rec::Damage> damage)
{
    rec::RecordingPlan plan;
    plan.streamKind = 1;
    plan.videoFrames = 50;
    plan.damage = std::move(damage);
    return PatternRecording(plan, 10);
}

} // namespace tavlo::test
