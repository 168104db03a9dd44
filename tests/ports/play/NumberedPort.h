#pragma once
// A port of the static port table that plays a recording of numbered pictures (H.264
// unless asked otherwise, a key frame every 50 frames: 0, 50, 100) into a memory
// window, its display and decode callbacks watched, and the requests of the play thread
// raised as the exports raise them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "ports/play/Requests.h"
#include "Repeats.h"
#include "LoadedPlayer.h"
#include "StepWatch.h"

namespace tavlo::steptest {

using namespace std::chrono_literals;

class NumberedPortFixture : public test::LoadedPort {
protected:
    NumberedPortFixture() : window(TavloPlatform_CreateMemoryWindow(0, 0, 176, 144)) {}
    ~NumberedPortFixture() override { TavloPlatform_DestroyMemoryWindow(window); }

    // Writes frames numbered pictures, a key frame every keyInterval (of the codec, with
    // bframes B-frames between reference pictures), and opens them.
    void OpenNumbered(uint32_t frames = 150, uint32_t keyInterval = 50,
                      rec::VideoCodec codec = rec::VideoCodec::H264, uint32_t bframes = 0);
    // Plays and pauses after the first picture: the port repaints the picture it holds, whose number is
    // given (-1 when none came).
    int PlayPaused();
    // Plays, pauses and goes to the frame: true once the port holds it.
    bool HoldAt(uint32_t frame);
    // Raises a request with its target and waits for the play thread to serve it.
    bool Serve(std::atomic<int32_t>& flag, std::atomic<uint32_t>& target, uint32_t value);
    bool Serve(std::atomic<int32_t>& flag);
    bool WaitCleared(const std::atomic<int32_t>& flag);

    TAVLO_HWND window;
    StepWatch watch{kPort};
};

} // namespace tavlo::steptest
