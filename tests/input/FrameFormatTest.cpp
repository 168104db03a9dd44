/*
 * Checks the helpers that find start codes, recognise frame headers, read the audio codec and turn
 * header time stamps into milliseconds. Nothing is shared between the tests: each builds its own
 * bytes or headers in memory and calls a helper directly. The parameterised suites keep their edge
 * cases in tables, and the PrintTo functions make a failing case readable.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "input/FrameFormat.h"

namespace {

using namespace tavlo;

struct SearchCase {
    const char* name;
    uint32_t length;
    std::vector<uint32_t> codeAt; // offsets where the frame start code is written
    int found;
    uint32_t position;
};

void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.length << " bytes, codes at";
    for (uint32_t at : c.codeAt)
        *os << " " << at;
    *os << ": " << (c.found ? "found at " + std::to_string(c.position) : "none");
}

class FindStartCodeTest : public ::testing::TestWithParam<SearchCase> {};

// A code is found only if at least one byte follows it, so its offset + 4 must be below the
// length. In 256 bytes a code at 251 ends at byte 254 and is found, while one at 252 ends on the
// last byte and is not. A four-byte buffer can therefore never give a match.
TEST_P(FindStartCodeTest, FindsTheFirstCodeBeforeTheLastFourBytes)
{
    const SearchCase& c = GetParam();
    // The filler must not form a start code itself, or the cases that expect none would fail.
    std::vector<uint8_t> bytes(c.length, 0x77);
    for (uint32_t at : c.codeAt)
        std::copy(kFrameStartCode, kFrameStartCode + 4, bytes.begin() + at);
    // Starts at a value no case expects, so a miss shows that the function writes 0 and doesn't
    // leave the caller's value alone.
    uint32_t position = 12345;
    EXPECT_EQ(FindStartCode(bytes.data(), c.length, kFrameStartCode, position), c.found);
    EXPECT_EQ(position, c.position);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, FindStartCodeTest,
    ::testing::Values(SearchCase{"FourByteBufferThatIsACode", 4, {0}, 0, 0},
                      SearchCase{"FiveBytesCodeAtZero", 5, {0}, 1, 0},
                      SearchCase{"FiveBytesCodeAtOne", 5, {1}, 0, 0},
                      SearchCase{"BlockCodeAt251", 256, {251}, 1, 251},
                      SearchCase{"BlockCodeAt252", 256, {252}, 0, 0},
                      SearchCase{"RepeatedCodeTakesTheFirst", 64, {3, 10}, 1, 3},
                      SearchCase{"NoCode", 256, {}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Both codes lie in one buffer, so the search for the frame code has to pass over the head code at
// 2 and go on to 20.
TEST(FindStartCode, TellsHeadFromFrameCodes)
{
    std::vector<uint8_t> bytes(32, 0x00);
    std::copy(kHeadStartCode, kHeadStartCode + 4, bytes.begin() + 2);
    std::copy(kFrameStartCode, kFrameStartCode + 4, bytes.begin() + 20);
    uint32_t position = 0;
    ASSERT_EQ(FindStartCode(bytes.data(), 32, kHeadStartCode, position), 1);
    EXPECT_EQ(position, 2u);
    ASSERT_EQ(FindStartCode(bytes.data(), 32, kFrameStartCode, position), 1);
    EXPECT_EQ(position, 20u);
}

TEST(FrameFormat, AHeadStartCodeIsNoFrameHeader)
{
    // The bytes behind the code stay zero in both checks, so the first four bytes alone decide the
    // answer.
    std::vector<uint8_t> bytes(36, 0);
    std::copy(kHeadStartCode, kHeadStartCode + 4, bytes.begin());
    EXPECT_FALSE(IsFrameHeader(LoadFrameHeader(bytes.data())));
    std::copy(kFrameStartCode, kFrameStartCode + 4, bytes.begin());
    EXPECT_TRUE(IsFrameHeader(LoadFrameHeader(bytes.data())));
}

TEST(FrameFormat, AudioCodecIsTheLowByteOfTheWidth)
{
    FrameHeader h{};
    // The high byte 0x33 must be ignored, which leaves 0x09.
    h.width = 0x3309;
    EXPECT_EQ(AudioCodec(h), 9);
}

struct StampCase {
    uint32_t sec, usec;
    uint32_t ms;
};

void PrintTo(const StampCase& c, std::ostream* os)
{
    *os << c.sec << " s " << c.usec << " us: " << c.ms << " ms";
}

class StampMsTest : public ::testing::TestWithParam<StampCase> {};

// Seconds times 1,000 plus microseconds divided by 1,000 without rounding: 5 s and 999,999 us give
// 5,000 + 999 = 5,999.
TEST_P(StampMsTest, ScalesSecondsAndDropsSubMilliseconds)
{
    FrameHeader h{};
    h.timeSec = GetParam().sec;
    h.timeUsec = GetParam().usec;
    EXPECT_EQ(StampMs(h), GetParam().ms);
}

// In the wrapping case 4,294,968,000 - 4,294,967,296 leaves 704 ms, so a stamp this large comes
// out smaller than earlier ones.
INSTANTIATE_TEST_SUITE_P(Rule, StampMsTest,
                         ::testing::Values(StampCase{5, 999999, 5999}, StampCase{0, 999, 0},
                                           StampCase{0, 1000, 1},
                                           // 4,294,968 s wraps past 2^32 ms.
                                           StampCase{4294968, 0, uint32_t(4294968000ull)}),
                         [](const auto& info) {
                             return std::to_string(info.param.sec) + "s" +
                                    std::to_string(info.param.usec) + "us";
                         });

struct RelativeCase {
    const char* name;
    uint32_t sec, usec, originSec, originUsec;
    uint32_t ms;
};

void PrintTo(const RelativeCase& c, std::ostream* os)
{
    *os << c.sec << " s " << c.usec << " us from " << c.originSec << " s " << c.originUsec
        << " us: " << c.ms << " ms";
}

class RelativeMsTest : public ::testing::TestWithParam<RelativeCase> {};

// The differences of seconds and of microseconds are combined, and the second may be negative:
// 10.25 s from 8.9 s is 2,000 - 650 = 1,350 ms. A frame 1 ms before the origin gives
// 4,294,967,295, so callers can't read the result as a signed distance without a cast.
TEST_P(RelativeMsTest, SubtractsSecondsBeforeScaling)
{
    const RelativeCase& c = GetParam();
    FrameHeader h{}, o{};
    h.timeSec = c.sec;
    h.timeUsec = c.usec;
    o.timeSec = c.originSec;
    o.timeUsec = c.originUsec;
    EXPECT_EQ(RelativeMs(h, o), c.ms);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, RelativeMsTest,
    ::testing::Values(RelativeCase{"Later", 10, 250000, 8, 900000, 1350},
                      RelativeCase{"AtTheOrigin", 8, 900000, 8, 900000, 0},
                      // Absolute stamps whose milliseconds pass 2^32 give the same answer.
                      RelativeCase{"LargeStamps", 4000000010u, 250000, 4000000008u, 900000, 1350},
                      // Before the origin: wraps as unsigned.
                      RelativeCase{"BeforeTheOriginWraps", 8, 0, 8, 1000, uint32_t(-1)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
