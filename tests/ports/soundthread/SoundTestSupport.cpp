/*
 * Encodes a tone into framed audio, drives one player port through its exported calls, and
 * inspects the port's output ring directly. The capture output is selected once per suite; each
 * test then prepares the port, opens a stream, feeds frames and closes. Ring flags and positions
 * are shared with the player, so they are touched only under the ring's lock.
 */
#include "SoundTestSupport.h"

#include <pthread.h>
#include <time.h>

#include <cstring>
#include <thread>

#include "ports/Lifecycle.h"
#include "ports/threads/PortThreads.h"
#include "RecWriter.h"
#include "TavloPlatform.h"
#include "VoiceEncoder.h"

namespace tavlo::soundtest {

std::vector<uint8_t> AudioFrame(uint8_t codec, uint32_t index, const std::vector<uint8_t>& payload)
{
    // Time advances 40000 per frame and carries into the first time value every 25 frames: index
    // 27 gives 1001 and 80000.
    const FrameHeader h = rec::MakeAudioHeader(codec, index, 1000 + index / 25,
                                               index % 25 * 40000, uint32_t(payload.size()));
    std::vector<uint8_t> frame(sizeof h + payload.size());
    std::memcpy(frame.data(), &h, sizeof h);
    std::memcpy(frame.data() + sizeof h, payload.data(), payload.size());
    return frame;
}

std::vector<std::vector<uint8_t>> ToneFrames(uint8_t codec, uint32_t count, double hz)
{
    voiceenc::TonePayloadSource source(codec, hz, kToneAmplitude);
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < count; ++i)
        frames.push_back(AudioFrame(codec, i, source.Next()));
    return frames;
}

std::vector<int16_t> QueuedSound(CSound& sound)
{
    CSound::RingState& r = sound.m_RingState;
    std::lock_guard ring(r.m_csRing);
    std::vector<int16_t> samples;
    // Starts one slot past the last read and wraps, so the last-read slot itself comes last and a
    // completely full ring is returned whole. The first empty slot ends the run.
    for (uint32_t k = 1; k <= kRingBlocks; ++k) {
        const uint32_t i = (uint32_t(r.m_nLastRead) + k) % kRingBlocks;
        if (!r.m_bBlockFull[i])
            break;
        const auto* block = reinterpret_cast<const int16_t*>(r.m_Ring[i].data());
        samples.insert(samples.end(), block, block + kBlockSamples);
    }
    return samples;
}

int32_t FullBlocks(CSound& sound)
{
    std::lock_guard ring(sound.m_RingState.m_csRing);
    int32_t n = 0;
    // The sum is a count only because a full slot's flag is 1 and an empty one's 0.
    for (int32_t full : sound.m_RingState.m_bBlockFull)
        n += full;
    return n;
}

double ThreadCpuSeconds(std::thread& thread)
{
    clockid_t id;
    timespec t{};
    // The thread must not have been joined yet, since its handle is invalid afterwards. Failure
    // gives -1.0, which no real CPU time can equal.
    if (pthread_getcpuclockid(thread.native_handle(), &id) != 0 || clock_gettime(id, &t) != 0)
        return -1.0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void UseSteppedCapture()
{
    TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_CAPTURE);
    LibraryLoad();
}

void StreamPort::Prepare()
{
    window = TavloPlatform_CreateMemoryWindow(0, 0, 176, 144);
    ASSERT_NE(window, TAVLO_HWND(0));
    port.m_View.m_hWnd = window;
    ASSERT_EQ(port.m_Sound.Init(), 1);
    CSound::RingState& r = port.m_Sound.m_RingState;
    {
        std::lock_guard ring(r.m_csRing);
        r.m_bBlockFull.fill(0);
        // Equal positions make QueuedSound begin at the slot after the last one written.
        r.m_nLastRead = r.m_nLastWritten;
    }
    r.m_hFreeSem.Drain();
    port.m_Audio.m_bStopSound = 0;
    port.m_Audio.m_bSoundHold = 0;
}

void StreamPort::Close()
{
    // The thread ends first, so it cannot run while the port's state is reset below.
    StopSoundThread(port);
    Tavlo_MP4Play_CloseStream(n);
    Tavlo_MP4Play_SetDecCallBack(n, nullptr);
    port.m_Play.m_nSpeed = 0;
    port.m_Play.m_bPause = 0;
    port.m_Audio.m_bSoundHold = 1;
    port.m_Stream.m_SysHead = SysHead{};
    port.m_Stream.PublishStreamKind();
    port.m_View.m_hWnd = 0;
    port.m_Sound.Stop();
    TavloPlatform_DestroyMemoryWindow(window);
}

void StreamPort::OpenStream(int32_t mode, uint32_t streamKind)
{
    const SysHead head = rec::MakeSysHead(streamKind);
    ASSERT_EQ(Tavlo_MP4Play_SetStreamOpenMode(n, mode), mode);
    ASSERT_EQ(Tavlo_MP4Play_OpenStream(n, reinterpret_cast<const uint8_t*>(&head), sizeof head, 0), 1);
}

void StreamPort::Feed(const std::vector<std::vector<uint8_t>>& frames)
{
    // A failed assertion leaves only this function; the calling test carries on unless it checks
    // for fatal failures.
    for (const auto& f : frames)
        ASSERT_EQ(Tavlo_MP4Play_InputDataEx(n, f.data(), uint32_t(f.size())), 1);
}

} // namespace tavlo::soundtest
