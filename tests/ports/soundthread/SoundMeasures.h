#pragma once
// What a test hears in 8 kHz 16-bit sound (a tone's power and frequency, its level,
// silence), and a log of the sound that the decode callbacks are handed. Free of the
// player's internals, so that tests of the exported library use them too.

#include <cstdint>
#include <mutex>
#include <vector>

#include "Tavlo_PlaySDK.h"

namespace tavlo::soundtest {

// The power of one frequency in the samples (Goertzel), per sample: about a * a for a
// tone of peak a.
double PowerAt(const std::vector<int16_t>& samples, double hz);
// The frequency of a tone from its zero crossings.
double ZeroCrossingHz(const std::vector<int16_t>& samples);
double Rms(const std::vector<int16_t>& samples);
bool Silent(const std::vector<int16_t>& samples);

// One decode callback's sound: what it was handed, the frame info as it was during the
// call and where it lay.
struct SoundCall {
    int32_t port = -1;
    int32_t size = 0;
    const FrameInfo* infoAt = nullptr;
    FrameInfo info{};
    std::vector<int16_t> samples; // the first block of 320 samples handed on
    bool ex = false;              // DecCallBackEx rather than DecCallBack
};

// The sound callbacks' calls in order, from any thread.
class SoundCallLog {
public:
    void Note(int32_t port, const uint8_t* buf, int32_t size, const FrameInfo* info, bool ex);
    std::vector<SoundCall> Calls() const;
    size_t Count() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<SoundCall> m_calls;
};

} // namespace tavlo::soundtest
