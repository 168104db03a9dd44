/*
 * Builds one recording with key frames at chosen places and lists lookups together with the key
 * frame that must answer them. ListedKeysSource replaces the key flags of a pattern source, and
 * LookupRecording writes its frames out. A test uses the key of a case as an index into the
 * recording's key frames. The expected answers hold for this recording alone: another length,
 * interval or key list changes them.
 */
#pragma once
// The table of key-frame lookups that the index answers and the reader passes on:
// 151 frames at 40 ms with key frames 0, 50 and 100, at 0, 2,000 and 4,000 ms; the
// file spans 150 frames and 6,000 ms.

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "RecWriter.h"

namespace tavlo::test {

// Pattern frames with key frames at the listed indexes only.
class ListedKeysSource : public rec::VideoSource {
public:
    explicit ListedKeysSource(std::vector<uint32_t> keys) : m_keys(std::move(keys)) {}
    uint16_t Width() const override { return 352; }
    uint16_t Height() const override { return 288; }
    bool Next(rec::AccessUnit& out) override
    {
        m_pattern.Next(out);
        // The index advances once per call, whether or not the frame is listed.
        out.key = std::find(m_keys.begin(), m_keys.end(), m_index++) != m_keys.end();
        return true;
    }

private:
    std::vector<uint32_t> m_keys;
    rec::PatternVideoSource m_pattern{352, 288, 1, 300, 300};
    uint32_t m_index = 0;
};

inline rec::Recording LookupRecording()
{
    rec::RecordingPlan plan;
    plan.streamKind = 3;
    plan.videoFrames = 151;
    plan.audioCodecs = {1};
    plan.audioIntervalUs = 80000;
    ListedKeysSource video({0, 50, 100});
    return rec::WriteRecording(plan, video);
}

enum class Which { Pos, Next, Ex };

struct LookupCase {
    const char* name;
    Which which;
    uint32_t type;
    uint32_t value;
    int key; // index of the expected key frame, -1: none
};

inline void PrintTo(const LookupCase& c, std::ostream* os)
{
    static const char* const kNames[] = {"GetKeyFramePos", "GetNextKeyFramePos",
                                         "GetKeyFramePosEx"};
    *os << kNames[int(c.which)] << "(" << c.value << ", type " << c.type << "): ";
    if (c.key < 0)
        *os << "none";
    else
        *os << "key frame " << c.key;
}

inline constexpr uint32_t kLookupMs = 2, kLookupFrame = 1;
// By time, Pos takes the last key frame strictly before the value: 4,000 ms gives the one at 2,000
// ms, 4,001 ms the one at 4,000 ms, and 0 falls back to the first. By frame number an exact hit
// counts, so 50 gives key frame 50. Where nothing follows, Next gives the last entry and Ex gives
// none.
inline const LookupCase kLookupCases[] = {
    {"PosAt4000ms", Which::Pos, kLookupMs, 4000, 1},
    {"PosAt4001ms", Which::Pos, kLookupMs, 4001, 2},
    {"PosAt0ms", Which::Pos, kLookupMs, 0, 0},
    {"NextAt4000ms", Which::Next, kLookupMs, 4000, 2},
    {"NextAt4001msGivesTheLastEntry", Which::Next, kLookupMs, 4001, 2},
    {"ExAt4001ms", Which::Ex, kLookupMs, 4001, -1},
    {"ExAt3999ms", Which::Ex, kLookupMs, 3999, 2},
    {"PosAtFrame50", Which::Pos, kLookupFrame, 50, 1},
    {"PosAtFrame49", Which::Pos, kLookupFrame, 49, 0},
    {"NextAtFrame50", Which::Next, kLookupFrame, 50, 2},
    {"ExAtFrame100", Which::Ex, kLookupFrame, 100, -1},
    {"ExAtFrame0", Which::Ex, kLookupFrame, 0, 1},
    {"PosFarBeyondTheEndIsLimited", Which::Pos, kLookupFrame, 1000000, 2},
    {"TypeOtherThan1IsTime", Which::Pos, 9, 4000, 1},
};

inline std::string LookupCaseName(const ::testing::TestParamInfo<LookupCase>& info)
{
    return info.param.name;
}

} // namespace tavlo::test
