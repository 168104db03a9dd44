/*
 * Holds the sharpen weights as lookup tables, so that the enhancer replaces multiplications by
 * byte lookups. They are filled at library Init and zeroed at UnInit.
 */
#include "SharpenTables.h"

#include <cstring>

namespace mivo_HDReady {

uint8_t sharpenCenterTable[kSharpenCenterSize];
uint8_t sharpenEdgeTable[kSharpenSumSize];
uint8_t sharpenDiagTable[kSharpenSumSize];

namespace {

constexpr float kCenterWeight = 0.2063f;
constexpr float kEdgeWeight = 0.123f;
constexpr float kDiagWeight = 0.0754f;

// Adding 0.5 before the truncating cast rounds to nearest: edge sum 1020 gives 125.96, stored as
// 125. With 1024 entries a weight must stay below about 0.2497 to fit a byte.
template <int N>
void Fill(uint8_t (&table)[N], float weight)
{
    // The product of a float weight and an integer below 2^10 is exact in double.
    for (int i = 0; i < N; ++i)
        table[i] = uint8_t(double(i) * double(weight) + 0.5);
}

} // namespace

void initSharpenTables()
{
    Fill(sharpenCenterTable, kCenterWeight);
    Fill(sharpenEdgeTable, kEdgeWeight);
    Fill(sharpenDiagTable, kDiagWeight);
}

void clearSharpenTables()
{
    // With zeroed tables the mask would yield twice the pixel, clamped.
    std::memset(sharpenCenterTable, 0, sizeof sharpenCenterTable);
    std::memset(sharpenEdgeTable, 0, sizeof sharpenEdgeTable);
    std::memset(sharpenDiagTable, 0, sizeof sharpenDiagTable);
}

} // namespace mivo_HDReady
