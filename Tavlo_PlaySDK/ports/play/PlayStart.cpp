#include "ports/play/PlayStart.h"

#include "ports/play/PlayThread.h"
#include "ports/PlayerPort.h"
#include "ports/soundthread/SoundPort.h"
#include "ports/threads/PortThreads.h"

namespace tavlo {

bool StartPlay(PlayerPort& port, TAVLO_HWND window, const std::function<void()>& modes,
               const std::function<void()>& prepare)
{
    // A stop on another client thread does its work after its joins either before all
    // of this or after it, never in between.
    const auto starts = LockStarts(port);
    port.m_View.m_hWnd.store(window, std::memory_order_release);
    const PictureSize size = port.m_Stream.m_PictureSize.Load();
    port.m_Draw.Init(window, size.width, size.height);
    port.m_Sound.Init();
    port.m_Play.m_bStopPlay = 0;
    port.m_Play.m_bPause = 0;
    modes();
    // Outside the thread lock: the preparation takes the current frame's lock, which a
    // run being stopped may hold while a callback of its asks for the thread lock.
    if (!HasPlayThread(port))
        prepare();
    const StartResult started = StartPlayThread(port, PlayThreadProc, [] {});
    if (started == StartResult::Failed)
        return false;
    if (started == StartResult::Started)
        ChooseSoundPort(port);
    return true;
}

} // namespace tavlo
