#pragma once
// The requests that client threads leave for the play thread: go to a frame, go to a
// time, a step back, a step forward. A request is pending while its flag is set; the
// step that serves it clears it on every way out.

#include <atomic>
#include <cstdint>

namespace tavlo {

struct PortPlay;

// One of the four request flags is set.
bool RequestPending(const PortPlay& play);

// The request wait: true once no request is pending, after at most 10 pauses of 4 ms
// (about 40 ms) for the one in hand; false when one is still pending then.
bool WaitForNoRequest(const PortPlay& play);

// Closing or opening a file or stream: no request outlives what it was made for. The
// flags and their targets cleared.
void ClearRequests(PortPlay& play);

// Raises a request: its target stored before the flag that announces it.
void RaiseRequest(std::atomic<int32_t>& flag, std::atomic<uint32_t>& target, uint32_t value);
inline void RaiseRequest(std::atomic<int32_t>& flag)
{
    flag.store(1, std::memory_order_release);
}

} // namespace tavlo
