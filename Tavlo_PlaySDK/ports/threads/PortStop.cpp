#include "ports/threads/PortStop.h"

#include <optional>

#include "ports/LastHeaders.h"
#include "ports/PlayerPort.h"
#include "ports/threads/PortThreads.h"

namespace tavlo {

bool StopPort(PlayerPort& port)
{
    if (OnPortThread(port))
        return false;
    std::optional<PlayThreadStop> stop;
    {
        const auto starts = LockStarts(port);
        stop.emplace(port);
    }
    stop->Join();
    StopSoundThread(port);
    // After the joins, before any run started meanwhile begins (it waits for the stop):
    // a play or fast-back started since keeps its mode and its display.
    const auto starts = LockStarts(port);
    const bool startedSince = stop->StartedSince();
    port.Source().PortStopped();
    port.m_Callbacks.m_bDecCallBack = 0;
    port.m_Play.m_nSpeed = 0;
    if (!startedSince)
        port.m_Play.m_bFastBack = 0;
    ClearLastVideoSeconds(port.m_Play);
    port.m_View.m_bZoom = 0;
    if (!startedSince)
        port.m_Draw.ReleaseAll();
    return true;
}

} // namespace tavlo
