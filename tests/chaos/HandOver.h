#pragma once
// Ports handed from one user to the next: each user thread takes a free port of its own
// set, opens a file or a stream on it, plays, acts (a step, a seek, a speed, fast-back,
// a pause) and stops at once, then closes the port and gives it back, and another user
// takes it. Every new user's file or stream must play: pictures shown within a bound.

#include <cstdint>

#include "ChaosWorld.h"

namespace tavlo::chaos {

// The ports handed over; the hostile threads never pick them.
inline constexpr uint32_t kHandOverPorts[] = {101, 102, 103};
bool IsHandOverPort(uint32_t port);

// Runs one user until the world stops; leaves every port it took stopped and closed.
void RunHandOverUser(World& world, uint64_t seed);
// How many users of each kind the run had.
void PrintHandOverFigures();

} // namespace tavlo::chaos
