#include "sound/Sound.h"

#include <system_error>

namespace tavlo {

SharedSlot<platform::SoundDevice> g_pDirectSound;

namespace {

// The cooperative level belongs to the whole screen, not to a window of the client.
constexpr TAVLO_HWND kDesktopWindow = 0;

constexpr uint32_t kBufferFlags = platform::kBufferCtrlFrequency | platform::kBufferCtrlVolume |
                                  platform::kBufferCtrlPositionNotify | platform::kBufferGlobalFocus |
                                  platform::kBufferGetCurrentPosition2 | platform::kBufferLocDefer;

// Ports initialise from several threads; the device is made once.
std::mutex g_csDirectSound;

// The shared device, made on first use. A device whose cooperative level could not be
// set is kept, and the level is not set again.
bool OpenSharedDevice()
{
    std::lock_guard lock(g_csDirectSound);
    if (g_pDirectSound.load())
        return true;
    auto device = platform::SoundDevice::Create();
    if (!device)
        return false;
    g_pDirectSound.store(device);
    return device->SetCooperativeLevel(kDesktopWindow, platform::kLevelPriority) == platform::SoundResult::Ok;
}

} // namespace

CSound::CSound() = default;

CSound::~CSound()
{
    // The port's teardown ends the writer before the port goes; one still running
    // here would outlive its object, so it is ended the same way.
    EndWriter();
}

int32_t CSound::Init()
{
    std::lock_guard control(m_Device.m_csControl);
    if (!OpenSharedDevice())
        return 0;
    if (m_Device.m_bInited.load(std::memory_order_acquire))
        return 1;
    std::shared_ptr<platform::SoundBuffer> buffer;
    const platform::SoundBufferDesc desc{kBufferFlags, m_Device.m_nBufferBytes,
                                         m_Device.m_WaveFormat};
    if (g_pDirectSound.load()->CreateSoundBuffer(desc, buffer) != platform::SoundResult::Ok)
        return 0;
    m_Writer.m_hNotifyEvent->Reset();
    std::array<platform::NotifyPosition, kRingBlocks> positions;
    for (uint32_t i = 0; i < m_Device.m_nNotifyCount; ++i)
        positions[i] = {(i + 1) * m_Device.m_nBlockBytes - 1, m_Writer.m_hNotifyEvent};
    // On failure the new buffer goes with this scope, and the next Init starts afresh.
    if (buffer->SetNotificationPositions(positions.data(), m_Device.m_nNotifyCount) !=
        platform::SoundResult::Ok)
        return 0;
    m_Device.m_pDSBuffer.store(buffer);
    m_Device.m_bInited.store(1, std::memory_order_release);
    return 1;
}

int32_t CSound::Play()
{
    std::lock_guard control(m_Device.m_csControl);
    if (!m_Device.m_bInited.load(std::memory_order_acquire))
        return 0;
    auto buffer = m_Device.m_pDSBuffer.load();
    if (!m_Device.m_bPlaying.load()) {
        if (!buffer)
            return 0;
        m_Writer.m_hStopEvent->Reset();
        buffer->Play(0, 0, platform::kPlayLooping | platform::kPlayLocSoftware);
        if (!m_Writer.m_hWriterThread.joinable()) {
            try {
                m_Writer.m_hWriterThread = std::thread(WriterThreadProc, this);
            } catch (const std::system_error&) {
                // Without a writer the buffer would loop what it holds.
                buffer->Stop();
                return 0;
            }
        }
    }
    if (buffer)
        buffer->SetVolume(m_Volume.m_nVolume.load());
    m_Device.m_bPlaying.store(1);
    return 1;
}

void CSound::EndWriter()
{
    if (!m_Writer.m_hWriterThread.joinable())
        return;
    // The writer's only open-ended wait is on the notify and stop events; after the stop
    // event it writes 16 blocks and returns, holding m_csRing only inside PopBlock, so
    // the join is short and the writer is never ended by force.
    m_Writer.m_hStopEvent->Set();
    m_Writer.m_hWriterThread.join();
}

void CSound::Stop()
{
    std::lock_guard control(m_Device.m_csControl);
    auto buffer = m_Device.m_pDSBuffer.load();
    if (!m_Device.m_bInited.load(std::memory_order_acquire) || !buffer)
        return;
    if (m_Device.m_bPlaying.load()) {
        EndWriter();
        buffer->Stop();
        std::lock_guard ring(m_RingState.m_csRing);
        for (PcmBlock& block : m_RingState.m_Ring)
            block.fill(0);
    }
    m_Device.m_bPlaying.store(0);
}

void CSound::Teardown()
{
    std::lock_guard control(m_Device.m_csControl);
    if (m_Device.m_bInited.load(std::memory_order_acquire))
        Stop();
    if (auto buffer = m_Device.m_pDSBuffer.exchange(nullptr))
        buffer->Stop();
    m_Device.m_bInited.store(0, std::memory_order_release);
}

} // namespace tavlo
