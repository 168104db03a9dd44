#pragma once
// A stand-in for the decoder library that records every call and answers each
// frame from a script, for tests of the decoder wrapper.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "decode/VideoCodecCalls.h"

namespace tavlo::test {

struct FakeCodec {
    struct Instance {
        int id = 0;
        bool destroyed = false;
        std::vector<uint8_t> memory; // the instance's picture memory
    };
    struct Answer {
        int32_t result = 0;
        DecOutput out{}; // plane words given as offsets into the instance's memory
        bool planesNull[3] = {false, false, false};
    };

    // Calls as made: create arguments, the instance of each frame call, the
    // instances destroyed.
    std::vector<std::pair<int32_t, int32_t>> creates;
    std::vector<int> frames;
    std::vector<int> destroys;
    bool createFails = false;
    std::deque<Answer> script; // one answer per frame call; empty: failure
    // Drain calls (instance of each) answered from their own script; empty:
    // nothing held. Flush calls by instance; the count Held answers.
    std::vector<int> drains;
    std::deque<Answer> drainScript;
    std::vector<int> flushes;
    int32_t held = 0;
    // The parameter sets every instance hands out; the payload of every frame
    // call; the instance of every call for the sets.
    std::vector<uint8_t> sets;
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<int> setCalls;
    std::vector<std::unique_ptr<Instance>> instances;

    static VideoCodecCalls Calls();
    static FakeCodec& Current();
    static void Reset();

    // A picture answer: width x height at the given stride and output type, the
    // planes at offsets 0, stride * height and 2 * stride * height of the memory.
    static Answer Picture(int32_t width, int32_t height, int32_t stride, int32_t outputType);
};

} // namespace tavlo::test
