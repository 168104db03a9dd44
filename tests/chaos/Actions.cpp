/*
 * Draws what a chaos thread does next and the arguments it may use. AllActions joins the families'
 * rows into one table, and RunWorker draws from it by weight until the stop flag is set. The
 * choices come from the Rng passed in, so a change to the order of rows or draws changes what a
 * seed replays.
 */
#include "Actions.h"

#include <climits>

#include "HandOver.h"

namespace tavlo::chaos {

namespace {

const uint32_t kOutOfRange[] = {128, 129, 255, 1000, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu,
                                0xFFFFFFFFu};

} // namespace

uint32_t PickPort(Rng& rng)
{
    // Rolls 0 to 69 give a hot port, 70 to 89 another client port, 90 to 99 one out of range.
    const uint32_t roll = rng.Below(100);
    if (roll < 70)
        return kHotPorts[rng.Below(std::size(kHotPorts))];
    if (roll < 90) {
        uint32_t port = rng.Below(TAVLO_PORT_COUNT);
        // Never the counted port or one handed over: past them.
        while (port == kAccountPort || IsHandOverPort(port))
            ++port;
        return port;
    }
    return kOutOfRange[rng.Below(std::size(kOutOfRange))];
}

TAVLO_HWND PickWindow(World& world, Rng& rng)
{
    const uint32_t roll = rng.Below(100);
    if (roll < 75)
        return world.fixtures.windows[rng.Below(uint32_t(world.fixtures.windows.size()))];
    if (roll < 88)
        return world.fixtures.transientWindow.load();
    if (roll < 94)
        return 0;
    return 0xDEAD0000u + rng.Below(4096); // no window
}

int32_t PickSmall(Rng& rng)
{
    if (rng.Chance(3))
        return rng.Chance(50) ? INT32_MIN : INT32_MAX;
    return rng.Range(-8, 20);
}

std::vector<ActionRow> AllActions()
{
    std::vector<ActionRow> rows;
    for (auto family : {PlayActions, FileActions, StreamActions, PictureActions, EnhanceActions,
                        EnvironmentActions, SoundActions, SeekActions}) {
        std::vector<ActionRow> more = family();
        rows.insert(rows.end(), more.begin(), more.end());
    }
    return rows;
}

void RunWorker(Worker& worker, const std::vector<ActionRow>& rows)
{
    // Some row needs a weight above 0, or the modulo below divides by zero.
    uint64_t total = 0;
    for (const ActionRow& row : rows)
        total += row.weight;
    while (!worker.world.stop.load(std::memory_order_acquire)) {
        // With weights 5, 3 and 2, a pick of 6 passes the first row, becomes 1 and runs the
        // second.
        uint64_t pick = uint64_t(worker.rng.Word()) % total;
        for (const ActionRow& row : rows) {
            if (pick < row.weight) {
                row.run(worker);
                break;
            }
            pick -= row.weight;
        }
    }
}

} // namespace tavlo::chaos
