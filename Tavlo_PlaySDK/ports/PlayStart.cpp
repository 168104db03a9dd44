/*
 * Sets the window, display, sound and flags before asking for the play thread, so a new run finds
 * them in place.
 */
#include "ports/PlayStart.h"

#include "ports/PlayThread.h"
#include "ports/PlayerPort.h"
#include "ports/PortThreads.h"
#include "ports/SoundPort.h"

namespace tavlo {

bool StartPlay(PlayerPort& port, TAVLO_HWND window, const std::function<void()>& modes,
               const std::function<void()>& prepare)
{
    port.m_View.m_hWnd.store(window, std::memory_order_release);
    port.m_Draw.Init(window, port.m_Stream.m_nWidth.load(), port.m_Stream.m_nHeight.load());
    port.m_Sound.Init();
    // StopPlayThread leaves this flag at 1 and the new run's RunStop is built on it, so it is
    // cleared before the start.
    port.m_Play.m_bStopPlay = 0;
    port.m_Play.m_bPause = 0;
    modes();
    const StartResult started = StartPlayThread(port, PlayThreadProc, prepare);
    if (started == StartResult::Failed)
        return false;
    if (started == StartResult::Started)
        ChooseSoundPort(port);
    return true;
}

} // namespace tavlo
