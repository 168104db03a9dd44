// The weights of the 3 x 3 unsharp mask, shared by every enhancer of the
// library: the centre sample, the sum of the four edge neighbours and the sum
// of the four diagonal neighbours, each already multiplied by its weight.
#pragma once

#include <cstdint>

namespace mivo_HDReady {

inline constexpr int kSharpenCenterSize = 256;
inline constexpr int kSharpenSumSize = 1024; // a sum of four samples: 0 to 1,020

// Written only by initSharpenTables and clearSharpenTables, which run while no
// picture is in progress; read-only while pictures run.
extern uint8_t sharpenCenterTable[kSharpenCenterSize];
extern uint8_t sharpenEdgeTable[kSharpenSumSize];
extern uint8_t sharpenDiagTable[kSharpenSumSize];

// Entry i = trunc(i x weight + 0.5) with the weights 0.2063 (centre), 0.123
// (edge) and 0.0754 (diagonal) in single precision.
void initSharpenTables();
// Sets all three tables to zero.
void clearSharpenTables();

} // namespace mivo_HDReady
