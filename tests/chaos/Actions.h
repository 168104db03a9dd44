#pragma once
// The table of things a chaos thread does: each row calls one export (or a short run of
// them) with random and hostile arguments on a random port, and checks what the
// Parts make certain whatever the other threads do.

#include <cstdint>
#include <string>
#include <vector>

#include "ChaosWorld.h"

namespace tavlo::chaos {

struct Worker {
    World& world;
    Rng rng;
    uint32_t index;
    uint8_t voiceState[1024] = {};
};

using Action = void (*)(Worker&);

struct ActionRow {
    const char* name;
    uint32_t weight; // chances against the other rows
    Action run;
};

// The rows by family.
std::vector<ActionRow> PlayActions();
std::vector<ActionRow> FileActions();
std::vector<ActionRow> StreamActions();
std::vector<ActionRow> PictureActions();
std::vector<ActionRow> EnhanceActions();
std::vector<ActionRow> EnvironmentActions();
std::vector<ActionRow> SoundActions();
std::vector<ActionRow> SeekActions();
std::vector<ActionRow> AllActions();

// Ends every port's sound and the talk-back output.
void CleanupSound(World& world);

// Runs rows drawn by weight until the world stops.
void RunWorker(Worker& worker, const std::vector<ActionRow>& rows);

// Arguments.
// Mostly the hot ports, some other client port, some out of range; never the counted port
// or a port handed over.
uint32_t PickPort(Rng& rng);
// A kept window, the transient one, none, or a handle that is no window.
TAVLO_HWND PickWindow(World& world, Rng& rng);
int32_t PickSmall(Rng& rng); // -8 to 20, with the extremes of int32 now and then

} // namespace tavlo::chaos
