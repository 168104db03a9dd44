/*
 * Measures tones in 16-bit samples and records callback sound for later checks. The measuring
 * functions keep no state and accept an empty vector. The log shares one list under a mutex, and
 * its readers get copies, so a test can inspect calls while callbacks still add more.
 */
#include "SoundMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "TavloPlatform.h"

namespace tavlo::soundtest {

namespace {
constexpr size_t kBlockSamples = 320;
}

double PowerAt(const std::vector<int16_t>& samples, double hz)
{
    if (samples.empty())
        return 0.0;
    const double c = 2.0 * std::cos(2.0 * std::numbers::pi * hz / TAVLO_SOUND_RATE);
    double s1 = 0.0, s2 = 0.0;
    for (int16_t x : samples) {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = double(samples.size());
    // A tone of peak a gives a squared magnitude near (a * n / 2)², so 4 / n² scales it to a²,
    // whatever the length.
    return (s1 * s1 + s2 * s2 - c * s1 * s2) * 4.0 / (n * n);
}

double ZeroCrossingHz(const std::vector<int16_t>& samples)
{
    size_t crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    // Two crossings make one period: 35 crossings in 320 samples at 8000 Hz give 437.5 Hz, and one
    // crossing more or less shifts that by 12.5 Hz.
    return samples.empty() ? 0.0 : crossings / 2.0 * TAVLO_SOUND_RATE / double(samples.size());
}

double Rms(const std::vector<int16_t>& samples)
{
    double sum = 0.0;
    for (int16_t x : samples)
        sum += double(x) * x;
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

bool Silent(const std::vector<int16_t>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](int16_t x) { return x == 0; });
}

void SoundCallLog::Note(int32_t port, const uint8_t* buf, int32_t size, const FrameInfo* info, bool ex)
{
    // The info is copied because infoAt only serves to compare addresses between calls.
    SoundCall call{port, size, info, *info, std::vector<int16_t>(kBlockSamples), ex};
    // Needs 640 readable bytes at buf, whatever size says.
    std::memcpy(call.samples.data(), buf, kBlockSamples * sizeof(int16_t));
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

std::vector<SoundCall> SoundCallLog::Calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

size_t SoundCallLog::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_calls.size();
}

void SoundCallLog::Clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

} // namespace tavlo::soundtest
