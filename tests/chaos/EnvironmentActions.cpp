// What the client's surroundings do to the player: windows destroyed, made again,
// moved and resized under playing ports, the sound output taken away.

#include "Actions.h"
#include "TavloPlatform.h"

namespace tavlo::chaos {

namespace {

// Two draws in five replace the one transient window, and the others move a window that lives for
// the whole run. Ports may be showing either at the time.
void Windows(Worker& k)
{
    World& w = k.world;
    Fixtures& fx = w.fixtures;
    if (k.rng.Chance(40)) {
        // Adding 1 keeps the sides from being 0: the width runs from 1 to 400 and the height from
        // 1 to 300.
        const int32_t width = 1 + int32_t(k.rng.Below(400));
        const int32_t height = 1 + int32_t(k.rng.Below(300));
        const TAVLO_HWND made = Call(w, "(client) remake the transient window",
                                     Args(width, height), kQuick, [&] {
                                         const TAVLO_HWND fresh = TavloPlatform_CreateMemoryWindow(
                                             int32_t(k.rng.Below(1500)), int32_t(k.rng.Below(900)),
                                             width, height);
                                         // The new window is published before the old one is
                                         // destroyed. The exchange hands each old handle to one
                                         // thread only, so two workers meeting here cannot destroy
                                         // the same window twice.
                                         TavloPlatform_DestroyMemoryWindow(
                                             fx.transientWindow.exchange(fresh));
                                         return fresh;
                                     });
        Expect(w, made != 0, "TavloPlatform_CreateMemoryWindow", Args(width, height), "no window");
        return;
    }
    const TAVLO_HWND window = fx.windows[k.rng.Below(uint32_t(fx.windows.size()))];
    // Positions may be negative or far to the right and below.
    const int32_t x = k.rng.Range(-200, 2200), y = k.rng.Range(-200, 1300);
    const int32_t width = 1 + int32_t(k.rng.Below(800)), height = 1 + int32_t(k.rng.Below(600));
    Call(w, "(client) move a window", Args(window, x, y, width, height), kQuick,
         [&] { return TavloPlatform_MoveMemoryWindow(window, x, y, width, height); });
}

void LoseSound(Worker& k)
{
    Call(k.world, "(client) lose the sound buffers", Args(), kQuick,
         [] { return TavloPlatform_LoseSoundBuffers(); });
}

} // namespace

std::vector<ActionRow> EnvironmentActions()
{
    return {
        {"Windows", 6, Windows},
        {"Lose the sound buffers", 2, LoseSound},
    };
}

} // namespace tavlo::chaos
