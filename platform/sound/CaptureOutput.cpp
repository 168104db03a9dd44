// The capture output: records the mix for tests to read back. Its time either moves
// only when advanced (every notification then arrives at an exact sample) or runs by
// the clock like the null output.

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound/ClockPump.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/SoundOutput.h"

namespace tavlo::platform {

namespace {

// State behind both capture outputs. pump stays null when time is advanced by hand. As the last
// member it is destroyed first, so its thread has ended before the recording and the mutex go.
struct Capture {
    std::shared_ptr<Mixer> mixer;
    std::mutex mutex; // guards recording; taken before the mixer's
    std::vector<int16_t> recording;
    std::unique_ptr<ClockPump> pump;

    // Both the pump's thread and CaptureAdvance add samples here. The lock covers the growth as
    // well as the mix, so a reader never sees samples that are counted but not yet mixed.
    void Record(uint32_t frames)
    {
        std::lock_guard lock(mutex);
        const size_t at = recording.size();
        recording.resize(at + frames);
        mixer->Mix(recording.data() + at, frames);
    }
};

Capture& StateOf(SoundOutput& output)
{
    return *static_cast<Capture*>(output.state.get());
}

bool CaptureOpen(SoundOutput& output)
{
    auto capture = std::make_shared<Capture>();
    capture->mixer = output.mixer;
    output.state = capture;
    return true;
}

bool CaptureRealTimeOpen(SoundOutput& output)
{
    CaptureOpen(output);
    Capture* capture = &StateOf(output);
    // The sink holds a plain pointer because a shared one would form a cycle through the pump, and
    // neither object would be freed.
    capture->pump = std::make_unique<ClockPump>([capture](uint32_t frames) { capture->Record(frames); });
    return true;
}

void CaptureClose(SoundOutput& output)
{
    // Joins the thread while its Capture still exists. The capture mutex must not be held here, as
    // a last Record may be waiting for it.
    if (output.state)
        StateOf(output).pump.reset();
    output.state.reset();
}

bool CaptureAdvance(SoundOutput& output, uint32_t frames)
{
    StateOf(output).Record(frames);
    return true;
}

int64_t CaptureRecorded(SoundOutput& output)
{
    Capture& capture = StateOf(output);
    std::lock_guard lock(capture.mutex);
    return int64_t(capture.recording.size());
}

int32_t CaptureRead(SoundOutput& output, int64_t from, int16_t* dst, int32_t count)
{
    Capture& capture = StateOf(output);
    std::lock_guard lock(capture.mutex);
    const int64_t size = int64_t(capture.recording.size());
    if (from < 0 || count < 0 || from >= size)
        return 0;
    // With 1000 samples recorded, from 900 and count 200 give 100. Reading consumes nothing, so a
    // range can be read again.
    const int32_t n = int32_t(std::min<int64_t>(count, size - from));
    std::copy_n(capture.recording.begin() + from, n, dst);
    return n;
}

} // namespace

const SoundOutputOps g_CaptureSoundOutput = {
    "capture", SoundOutputKind::Capture, CaptureOpen, CaptureClose,
    CaptureAdvance, CaptureRecorded, CaptureRead,
};

const SoundOutputOps g_CaptureRealTimeSoundOutput = {
    "capture-realtime", SoundOutputKind::CaptureRealTime, CaptureRealTimeOpen, CaptureClose,
    nullptr, CaptureRecorded, CaptureRead,
};

} // namespace tavlo::platform
