/*
 * Holds the state that all threads of a run meet on: one global world pointer, the fault list and
 * the checks that write to it. The pointer must be set before TheWorld is used, and it is not
 * owned here. Faults come from the checks and from the watch's overrun handler, and all go through
 * Findings::Fail, whose mutex lets any thread report.
 */
#include "ChaosWorld.h"

#include <algorithm>
#include <cstdio>

namespace tavlo::chaos {

namespace {

World* g_world = nullptr;
constexpr size_t kKeptFaults = 200;

} // namespace

uint64_t ThreadSeed(uint64_t runSeed, uint32_t thread)
{
    // splitmix64 of the pair, so that neighbouring seeds give unrelated threads.
    uint64_t z = runSeed + 0x9E3779B97F4A7C15ull * (uint64_t(thread) + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void Findings::Fail(const std::string& what)
{
    std::lock_guard lock(m_mutex);
    ++m_count;
    // Past 200 faults only the count goes on rising; the texts are neither kept nor printed.
    if (m_faults.size() < kKeptFaults) {
        m_faults.push_back(what);
        const double at = std::chrono::duration<double>(Clock::now() - m_start).count();
        std::fprintf(stderr, "chaos: FAULT at %.2f s: %s\n", at, what.c_str());
        std::fflush(stderr);
    }
}

size_t Findings::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

std::vector<std::string> Findings::First(size_t n) const
{
    std::lock_guard lock(m_mutex);
    // Asking for more than were kept gives what there is.
    return {m_faults.begin(), m_faults.begin() + long(std::min(n, m_faults.size()))};
}

World::World(double boundScale, Findings& findings_)
    : findings(findings_),
      watch(boundScale, [this](const std::string& call, int64_t elapsedMs, int64_t boundMs) {
          findings.Fail(call + " ran " + std::to_string(elapsedMs) + " ms, over its bound of " +
                        std::to_string(boundMs) + " ms");
      })
{
}

World& TheWorld()
{
    return *g_world;
}

void SetTheWorld(World* world)
{
    g_world = world;
}

bool ValidPort(uint32_t port)
{
    return port < TAVLO_PORT_COUNT;
}

void CheckRefusedPort(World& world, const char* name, uint32_t port, int64_t result,
                      int64_t expected)
{
    // Only ports outside the range are judged; a valid port may give any result here.
    if (!ValidPort(port) && result != expected)
        world.findings.Fail(std::string(name) + " on port " + std::to_string(port) + " gave " +
                            std::to_string(result) + ", not " + std::to_string(expected));
}

void Expect(World& world, bool holds, const char* name, const std::string& args,
            const std::string& what)
{
    if (!holds)
        world.findings.Fail(std::string(name) + "(" + args + "): " + what);
}

} // namespace tavlo::chaos
