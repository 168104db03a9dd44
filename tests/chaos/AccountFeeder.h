#pragma once
// The thread that alone feeds the counted stream port: episodes of whole frames (plain
// runs, bursts against a short queue, pauses, gaps in the numbering, payloads above
// 1 MiB, invalid frames, key-frames-only speed, a stop and a new play), each drained
// and checked against the ledger before the next.

#include "ChaosWorld.h"
#include "FrameLedger.h"

namespace tavlo::chaos {

// Runs until the world stops; leaves the port stopped and closed. The ledger's totals
// go to the world's figures.
void RunAccountFeeder(World& world, uint64_t seed);

// The ledger the counted port's decode callback reports to.
FrameLedger& AccountLedger();

} // namespace tavlo::chaos
