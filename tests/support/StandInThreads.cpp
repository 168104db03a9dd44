/*
 * Supplies loop bodies that run in place of a port's play and sound threads, and counts gate
 * passes per port in atomics, so that a test can read a count while the body still runs.
 */
#include "StandInThreads.h"

#include <array>
#include <atomic>

#include "ports/PlayerPort.h"
#include "ports/RunStop.h"

namespace tavlo::test {

namespace {

std::array<std::atomic<int>, kPortTableSize> g_gatePasses{};

std::atomic<int>& PassesOf(PlayerPort& port)
{
    // The index is the port's distance from the start of the table, so port must be an element of
    // g_PlayerPorts, not a copy.
    return g_gatePasses[size_t(&port - &g_PlayerPorts[0])];
}

} // namespace

void IdleUntilStopped(PlayerPort&, const RunStop& stop)
{
    while (!stop.Sleep(1)) {
    }
}

void PassSoundGate(PlayerPort& port, const RunStop& stop)
{
    PortAudio& audio = port.m_Audio;
    while (!stop.Asked()) {
        audio.m_SoundGate.Pass(stop);
        ++PassesOf(port);
        stop.Sleep(1);
    }
}

int SoundGatePasses(PlayerPort& port)
{
    return PassesOf(port).load();
}

StartResult StartPlayStandIn(PlayerPort& port, PlayThreadBody body)
{
    port.m_Play.m_bStopPlay = 0;
    return StartPlayThread(port, body, [] {});
}

StartResult StartSoundStandIn(PlayerPort& port, SoundThreadBody body)
{
    port.m_Audio.m_bStopSound = 0;
    return StartSoundThread(port, body, [] {});
}

} // namespace tavlo::test
