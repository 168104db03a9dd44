// OpenCV 2.4's corner selection: its sort, which leaves equal responses in an
// order of its own, and the minimum distance and cap applied in that order.
// The expected orders and corners are worked out by hand from 2.4's algorithm.
#include <gtest/gtest.h>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "corner_detector.h"
#include "sort24.h"
#include "stabilizer.h"

namespace {

using mivo_videostab::CornerDetector24;
using mivo_videostab::MivoStabilizer;
using mivo_videostab::sort24;

// ---- The sort -------------------------------------------------------------------------

struct Keyed {
    int key;
    int id;
};

struct SortCase {
    const char* name;
    std::vector<int> keys;  // of ids 0, 1, ...
    std::vector<int> order; // the ids after a sort by descending key
};

void PrintTo(const SortCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<int> Ids(int from, int to)
{
    std::vector<int> ids;
    for (int i = from; i <= to; ++i)
        ids.push_back(i);
    return ids;
}

// All equal and more than 7: the median of three is the last, which changes
// places with the first; the partition then moves nothing.
std::vector<int> EqualOrder(int n)
{
    std::vector<int> order = Ids(0, n - 1);
    std::swap(order.front(), order.back());
    return order;
}

// Distinct keys have one order, whatever the sort.
SortCase DistinctCase()
{
    SortCase c{"Distinct60", {}, {}};
    for (int i = 0; i < 60; ++i)
        c.keys.push_back((i * 37) % 60);
    c.order = Ids(0, 59);
    std::sort(c.order.begin(), c.order.end(),
              [&](int a, int b) { return c.keys[size_t(a)] > c.keys[size_t(b)]; });
    return c;
}

class Sort24Test : public testing::TestWithParam<SortCase> {};

TEST_P(Sort24Test, OrdersAsOpenCv24)
{
    const SortCase& c = GetParam();
    std::vector<Keyed> v;
    for (size_t i = 0; i < c.keys.size(); ++i)
        v.push_back({c.keys[i], int(i)});
    sort24(v, [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
    std::vector<int> ids;
    for (const Keyed& k : v)
        ids.push_back(k.id);
    EXPECT_EQ(ids, c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sort24Test,
    testing::Values(
        // Insertion sort, which keeps equals in place.
        SortCase{"FiveEqual", std::vector<int>(5, 7), Ids(0, 4)},
        SortCase{"TwentyEqual", std::vector<int>(20, 3), EqualOrder(20)},
        // Above 40 the median of three medians: the last again.
        SortCase{"HundredEqual", std::vector<int>(100, 3), EqualOrder(100)},
        // The pivot (id 4) goes first; the partition counts 7 equals and one
        // larger, and the larger changes places with the pivot.
        SortCase{"SevenEqualOneLarger", {1, 1, 1, 1, 1, 1, 1, 2}, {7, 1, 2, 3, 0, 5, 6, 4}},
        DistinctCase()),
    [](const auto& info) { return std::string(info.param.name); });

// Many keys each many times: a permutation, by descending key.
TEST(Sort24RepeatedKeysTest, SortsByKeyAndLosesNothing)
{
    std::vector<Keyed> v;
    uint32_t state = 12345;
    for (int i = 0; i < 5000; ++i) {
        state = state * 1103515245u + 12345u;
        v.push_back({int((state >> 16) % 10), i});
    }
    sort24(v, [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
    for (size_t i = 1; i < v.size(); ++i)
        ASSERT_GE(v[i - 1].key, v[i].key) << "at " << i;
    std::vector<int> ids;
    for (const Keyed& k : v)
        ids.push_back(k.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, Ids(0, 4999));
}

// ---- The selection ----------------------------------------------------------------------

// 2.4's choice among candidates of one response, found row by row: its sort
// leaves them in that order but for the first and last, which change places
// when there are more than 7; each is then kept when no kept corner lies nearer
// than minDistance, up to the cap.
std::vector<cv::Point2f> ChosenAmongEquals(std::vector<cv::Point> found, int cap,
                                           double minDistance)
{
    if (found.size() > 7)
        std::swap(found.front(), found.back());
    std::vector<cv::Point2f> kept;
    for (const cv::Point& p : found) {
        const bool far = std::all_of(kept.begin(), kept.end(), [&](const cv::Point2f& k) {
            const double dx = p.x - k.x;
            const double dy = p.y - k.y;
            return dx * dx + dy * dy >= minDistance * minDistance;
        });
        if (!far)
            continue;
        kept.emplace_back(p);
        if (cap > 0 && int(kept.size()) == cap)
            break;
    }
    return kept;
}

struct LatticeCase {
    const char* name;
    int width, height;
    int spacing, offset; // peaks at offset + k * spacing in both directions
    int cap;
    double minDistance;
};

void PrintTo(const LatticeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SelectCornersTest : public testing::TestWithParam<LatticeCase> {};

// A map of equal isolated peaks; those on the outermost rows and columns are
// never candidates.
TEST_P(SelectCornersTest, KeepsTheCornersOpenCv24KeptAmongEqualResponses)
{
    const LatticeCase& c = GetParam();
    cv::Mat eig = cv::Mat::zeros(c.height, c.width, CV_32FC1);
    std::vector<cv::Point> found;
    for (int y = c.offset; y < c.height; y += c.spacing) {
        for (int x = c.offset; x < c.width; x += c.spacing) {
            eig.at<float>(y, x) = 0.75f;
            if (x >= 1 && y >= 1 && x < c.width - 1 && y < c.height - 1)
                found.emplace_back(x, y);
        }
    }
    const std::vector<cv::Point2f> want = ChosenAmongEquals(found, c.cap, c.minDistance);
    EXPECT_EQ(CornerDetector24::selectCorners(eig, c.cap, c.minDistance), want);
    if (c.cap > 0) {
        EXPECT_LE(int(want.size()), c.cap);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lattices, SelectCornersTest,
    testing::Values(LatticeCase{"CapReached", 352, 288, 7, 3, 200, 20.0},
                    LatticeCase{"FewerThanTheCap", 160, 120, 9, 0, 200, 20.0},
                    LatticeCase{"OnTheCellEdges", 200, 160, 20, 0, 200, 20.0},
                    LatticeCase{"NoMinimumDistance", 64, 48, 5, 2, 30, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Pictures ---------------------------------------------------------------------------

cv::Mat Checkerboard(int width, int height, int square)
{
    cv::Mat board(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            board.at<uchar>(y, x) = ((x / square + y / square) % 2) ? 200 : 40;
    return board;
}

// The candidates as 2.4 found them on the minimum-eigenvalue map: the 3 x 3
// local maxima above 1 % of its largest value, inside a one-pixel border, row
// by row.
std::vector<cv::Point> LocalMaxima(const cv::Mat& eig, std::vector<float>* responses)
{
    double maxVal = 0;
    cv::minMaxLoc(eig, nullptr, &maxVal);
    std::vector<cv::Point> found;
    for (int y = 1; y < eig.rows - 1; ++y) {
        for (int x = 1; x < eig.cols - 1; ++x) {
            const float v = eig.at<float>(y, x);
            if (!(double(v) > maxVal * 0.01))
                continue;
            bool peak = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    peak = peak && !(eig.at<float>(y + dy, x + dx) > v);
            if (peak) {
                found.emplace_back(x, y);
                responses->push_back(v);
            }
        }
    }
    return found;
}

class CheckerboardTest : public testing::TestWithParam<int> {
protected:
    // The corners 2.4's detector (200 corners, 20 pixels apart) chose on the board.
    void SetUp() override
    {
        board = Checkerboard(352, 288, GetParam());
        cv::Mat eig;
        cv::cornerMinEigenVal(board, eig, 3, 3);
        std::vector<float> responses;
        const std::vector<cv::Point> found = LocalMaxima(eig, &responses);
        ASSERT_GT(found.size(), 200u);
        // Every corner of the board answers alike: 2.4's order is the one above.
        ASSERT_EQ(std::count(responses.begin(), responses.end(), responses.front()),
                  std::ptrdiff_t(responses.size()));
        want = ChosenAmongEquals(found, 200, 20.0);
    }

    cv::Mat board;
    std::vector<cv::Point2f> want;
};

TEST_P(CheckerboardTest, TheDetectorKeepsTheCornersOpenCv24Kept)
{
    CornerDetector24 detector(200, 0.01, 20.0, 3);
    std::vector<cv::KeyPoint> keypoints(3);
    detector.detect(board, keypoints);
    std::vector<cv::Point2f> got;
    for (const cv::KeyPoint& k : keypoints) {
        got.push_back(k.pt);
        EXPECT_EQ(k.size, 3.f);
    }
    EXPECT_EQ(got, want);

    // OpenCV 4's own detector orders the equals otherwise and keeps other corners.
    std::vector<cv::KeyPoint> four;
    cv::GFTTDetector::create(200, 0.01, 20.0, 3, false, 0.04)->detect(board, four);
    std::vector<cv::Point2f> fourPts;
    for (const cv::KeyPoint& k : four)
        fourPts.push_back(k.pt);
    EXPECT_NE(fourPts, want);
}

// The stabilizer's detection, on a reference image at the start of the ring.
TEST_P(CheckerboardTest, TheStabilizerTracksTheCornersOpenCv24Kept)
{
    MivoStabilizer s;
    ASSERT_EQ(s.start(), ENH_OK);
    std::vector<cv::Point2f> points0, points1;
    cv::Point2f shift(1.f, 1.f);
    ASSERT_EQ(s.estimateTranslation(board, board, points0, points1, &shift), ENH_OK);
    EXPECT_EQ(s.getPoints(), want);
}

INSTANTIATE_TEST_SUITE_P(Squares, CheckerboardTest, testing::Values(8, 10, 16),
                         [](const auto& info) { return "Square" + std::to_string(info.param); });

TEST(CornerDetector24Test, AnEmptyImageHasNoCorners)
{
    CornerDetector24 detector(200, 0.01, 20.0, 3);
    std::vector<cv::KeyPoint> keypoints(2);
    detector.detect(cv::Mat(), keypoints);
    EXPECT_TRUE(keypoints.empty());
}

} // namespace
