// Sound exports of the client ports: starting and ending their sound threads, one port
// alone or several beside each other, and the volume of their outputs.

#include <mutex>

#include "Tavlo_PlaySDK.h"
#include "ports/LastHeaders.h"
#include "ports/PortAccess.h"
#include "ports/PortThreads.h"
#include "ports/ProcessSettings.h"
#include "ports/SoundThread.h"

using namespace tavlo;

namespace {

// PlaySound and StopSound end every port's sound one after the other; taken in turn,
// two of them on different client threads cannot leave two ports sounding. Never taken
// on a sound thread (both refuse there), so a join under it never waits for a thread
// that waits for it.
std::mutex g_csSoundPorts;

bool CarriesSound(const PlayerPort& p)
{
    const uint32_t kind = p.m_Stream.m_nStreamKind.load(std::memory_order_acquire);
    return kind == 2 || kind == 3;
}

void EndEveryPortsSound()
{
    for (uint32_t i = 0; i < kClientPortCount; ++i)
        StopSoundThread(g_PlayerPorts[i]);
}

// The flags that let a new thread play; stream kinds without sound start none.
void LetSound(PlayerPort& p)
{
    p.m_Audio.m_bStopSound = 0;
    p.m_Audio.m_bSoundHold = 0;
}

} // namespace

// A speed other than 0 starts the thread held at its gate, as Fast and Slow hold it.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_PlaySound(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) {
        if (OnSoundThread())
            return 0;
        std::lock_guard ports(g_csSoundPorts);
        EndEveryPortsSound();
        LetSound(p);
        if (!CarriesSound(p))
            return 1;
        StartSoundThread(p, SoundThreadProc, [&] { SetLastAudioHeader(p.m_Audio, FrameHeader{}); });
        g_nSoundPort = p.m_Id.m_nPort;
        if (p.m_Play.m_nSpeed.load() != 0)
            SuspendSound(p);
        return 1;
    });
}

// Ends no other port's sound, and holds nothing: away from speed 0 the thread holds by
// itself.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_PlaySoundShare(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) {
        LetSound(p);
        if (!CarriesSound(p))
            return 1;
        StartSoundThread(p, SoundThreadProc, [] {});
        g_nSoundPort = p.m_Id.m_nPort;
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopSound(void)
{
    if (OnSoundThread())
        return 0;
    std::lock_guard ports(g_csSoundPorts);
    EndEveryPortsSound();
    return 1;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopSoundShare(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) {
        if (OnSoundThreadOf(p))
            return 0;
        StopSoundThread(p);
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetVolume(uint32_t nPort, uint32_t nVolume)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) { return p.m_Sound.SetVolume(uint16_t(nVolume)); });
}

// 0 also when the output has no buffer.
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetVolume(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) {
        int32_t volume = 0;
        return p.m_Sound.GetVolume(volume) ? volume : 0;
    });
}
