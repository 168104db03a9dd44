#pragma once
// Formats, flags and results of the sound device and its buffers.

#include <cstdint>
#include <memory>

namespace tavlo::platform {

class Event;

enum class SoundResult : int32_t {
    Ok = 0,
    InvalidParam,       // an argument out of range
    InvalidCall,        // not allowed in the current state (locked, playing)
    BadFormat,          // a wave format the device does not mix
    BufferLost,         // the buffer's memory is gone; Restore it
    ControlUnavailable, // the buffer was created without the control
};

// The wave format of a buffer: the fields and meanings of the classic WAVEFORMATEX.
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

inline constexpr uint16_t kWaveFormatPcm = 1;

// The device mixes 16-bit mono PCM at this rate, the format of every buffer it plays.
inline constexpr uint32_t kMixRate = 8000;

inline constexpr WaveFormat MixFormat()
{
    return WaveFormat{kWaveFormatPcm, 1, kMixRate, kMixRate * 2, 2, 16, 0};
}

// Buffer capabilities.
inline constexpr uint32_t kBufferCtrlFrequency = 0x20;
inline constexpr uint32_t kBufferCtrlVolume = 0x80;
inline constexpr uint32_t kBufferCtrlPositionNotify = 0x100;
inline constexpr uint32_t kBufferGetCurrentPosition2 = 0x10000;
inline constexpr uint32_t kBufferGlobalFocus = 0x8000;
inline constexpr uint32_t kBufferLocDefer = 0x40000;

inline constexpr uint32_t kBufferMinBytes = 4;
inline constexpr uint32_t kBufferMaxBytes = 0x0FFFFFFF;

struct SoundBufferDesc {
    uint32_t flags = 0;
    uint32_t bufferBytes = 0;
    WaveFormat format;
};

// Play flags. Buffers play looping; the location flags are accepted and change nothing.
inline constexpr uint32_t kPlayLooping = 0x1;
inline constexpr uint32_t kPlayLocHardware = 0x2;
inline constexpr uint32_t kPlayLocSoftware = 0x4;

// Volumes in hundredths of a decibel; the gain applied is 10^(volume / 2000).
inline constexpr int32_t kVolumeMin = -10000;
inline constexpr int32_t kVolumeMax = 0;

// Cooperative levels.
inline constexpr uint32_t kLevelNormal = 1;
inline constexpr uint32_t kLevelPriority = 2;
inline constexpr uint32_t kLevelExclusive = 3;
inline constexpr uint32_t kLevelWritePrimary = 4;

// An event to set when the play cursor passes a byte offset of the buffer.
struct NotifyPosition {
    uint32_t offset = 0;
    std::shared_ptr<Event> event;
};

} // namespace tavlo::platform
