#pragma once
// A port's sound output. A producer pushes PcmBlocks into a ring of 16; a writer
// thread copies one block from the ring into a looping buffer of the sound device
// each time the play cursor has finished a block, and silence when the ring is empty.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sound/SoundDevice.h"
#include "platform/sync/Event.h"
#include "platform/sync/Semaphore.h"
#include "sound/SharedSlot.h"

namespace tavlo {

// A PcmBlock: 320 signed 16-bit samples, one channel, 8,000 per second: 40 ms.
inline constexpr uint32_t kPcmBlockBytes = 640;
inline constexpr uint32_t kRingBlocks = 16;
inline constexpr uint32_t kSoundBufferBytes = kPcmBlockBytes * kRingBlocks;
inline constexpr uint32_t kStagingBytes = 2560;
// How long a waiting push waits for a free block.
inline constexpr int32_t kPushWaitMs = 500;

using PcmBlock = std::array<uint8_t, kPcmBlockBytes>;

// The process's one sound device: made by the first CSound::Init that succeeds and
// never released.
extern SharedSlot<platform::SoundDevice> g_pDirectSound;

class CSound {
public:
    CSound();
    virtual ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Makes the process's device when there is none, then this output's buffer and
    // its 16 notifications when it has none. 1 when the buffer exists afterwards.
    int32_t Init();
    // Starts looping play and the writer thread the first time after a stop; applies
    // the stored volume on every call (lifting a mute).
    int32_t Play();
    // Ends the writer thread (it has ended when this returns), stops the buffer and
    // silences the ring; the ring's flags and indices stay.
    void Stop();
    // Volume on the player's scale, 0 to 65535, stored and applied in device units.
    int32_t SetVolume(uint16_t volume);

    // Producer: copies length bytes (at most 640) into the next ring block; waits up to
    // 500 ms for a free block unless noWait. 1 also when the next block was still full
    // and the block was dropped; 0 when not initialised or no block came free in time.
    int32_t PushBlock(const uint8_t* data, int32_t length, int32_t noWait);
    // Writer: the next full ring block into out (640 bytes), or silence; frees a count.
    int32_t PopBlock(uint8_t* out);
    // Writer: one block at m_nWriteOffset, once the play cursor has left it.
    int32_t WriteBlock(bool silence);
    static int32_t WriterThreadProc(CSound* sound);

    // Mutes: the buffer's volume to the minimum, the stored volume untouched.
    void Mute();
    // The buffer's current volume on the player's scale; false when there is no buffer.
    bool GetVolume(int32_t& volume) const;
    // The port's sound teardown: stopped, the buffer stopped and released, not initialised.
    void Teardown();

    static int32_t ToDeviceVolume(uint16_t volume);
    static int32_t FromDeviceVolume(int32_t deviceVolume);

    // The sound device's side: this output's looping buffer and its set-up.
    struct Device {
        std::atomic<int32_t> m_bInited{0};  // the buffer and its notifications exist
        std::atomic<int32_t> m_bPlaying{0}; // looping play and the writer have started
        SharedSlot<platform::SoundBuffer> m_pDSBuffer;
        platform::WaveFormat m_WaveFormat = platform::MixFormat();
        uint32_t m_nBufferBytes = kSoundBufferBytes;
        uint32_t m_nNotifyCount = kRingBlocks;
        uint32_t m_nBlockBytes = kPcmBlockBytes;
        // Serialises Init, Play, Stop and Teardown, which the sound thread and client
        // threads may call at the same time. Never taken by the writer thread.
        std::recursive_mutex m_csControl;
    };

    // The ring between the producer and the writer thread.
    struct RingState {
        // Paces the producer: one count per block the writer takes, at most 16.
        platform::Semaphore m_hFreeSem{0, int32_t(kRingBlocks)};
        std::recursive_mutex m_csRing; // m_Ring, m_bBlockFull, m_nLastWritten, m_nLastRead
        std::array<PcmBlock, kRingBlocks> m_Ring{};
        std::array<int32_t, kRingBlocks> m_bBlockFull{};
        int32_t m_nLastWritten = 0;
        int32_t m_nLastRead = 0;
    };

    // The writer thread and what only it moves.
    struct Writer {
        std::thread m_hWriterThread;
        // Set at each notification position.
        std::shared_ptr<platform::Event> m_hNotifyEvent =
            std::make_shared<platform::Event>(platform::Event::Mode::AutoReset, true);
        // Asks the writer thread to end.
        std::shared_ptr<platform::Event> m_hStopEvent =
            std::make_shared<platform::Event>(platform::Event::Mode::AutoReset, false);
        // Moved only by the writer thread; atomic so that others may watch it.
        std::atomic<uint32_t> m_nWriteOffset{0};
        std::array<uint8_t, kStagingBytes> m_StagingBlock{};
    };

    // The stored volume in device units, applied by every Play; a mute leaves it.
    struct Volume {
        std::atomic<int32_t> m_nVolume{0};
    };

    Device m_Device;
    RingState m_RingState;
    Writer m_Writer;
    Volume m_Volume;

private:
    void EndWriter();
};

} // namespace tavlo
