// The position rule: the frame that a fraction of the file names, for every kind of
// fraction a client can pass.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ports/play/Positions.h"

using namespace tavlo;

namespace {

struct PositionCase {
    const char* name;
    uint32_t total;
    float position;
    uint32_t frame;
};

class PositionRule : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PositionRule, NamesTheFrameOfTheFraction)
{
    const PositionCase& c = GetParam();
    EXPECT_EQ(PositionFrame(c.total, c.position), c.frame);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Fractions, PositionRule,
    ::testing::Values(PositionCase{"middle", 1000, 0.5f, 500},
                      PositionCase{"start", 1000, 0.0f, 0},
                      PositionCase{"end", 1000, 1.0f, 1000},
                      PositionCase{"truncated_toward_zero", 149, 0.5f, 74},
                      PositionCase{"beyond_the_end", 1000, 1.5f, 1500},
                      // Its low 32 bits: the seek limits it to the total.
                      PositionCase{"negative", 1000, -0.5f, 4294966796u},
                      PositionCase{"small_negative_truncates_to_zero", 1000, -0.0004f, 0},
                      PositionCase{"no_frames", 0, 0.5f, 0},
                      PositionCase{"not_a_number", 1000, kNaN, 0},
                      PositionCase{"infinite", 1000, kInf, 0},
                      PositionCase{"minus_infinite", 1000, -kInf, 0},
                      // 8,589,934,590,000,000,000 fits 64 bits: its low 32 bits.
                      PositionCase{"large_product_low_bits", 4294967295u, 2e9f, 2294967296u},
                      PositionCase{"beyond_64_bits", 4294967295u, 3e9f, 0},
                      PositionCase{"below_64_bits", 4294967295u, -3e9f, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
