/*
 * Joins the play thread, then the sound thread, and only afterwards rewinds the reader, resets the
 * settings and releases the display that a run may be using.
 */
#include "ports/PortStop.h"

#include "ports/LastHeaders.h"
#include "ports/PlayerPort.h"
#include "ports/PortThreads.h"

namespace tavlo {

bool StopPort(PlayerPort& port)
{
    if (OnPortThread(port))
        return false;
    StopPlayThread(port);
    StopSoundThread(port);
    if (port.m_Stream.m_nStreamOpenMode.load() == 0)
        port.m_MP4File.Rewind();
    port.m_Callbacks.m_bDecCallBack = 0;
    port.m_Play.m_nSpeed = 0;
    port.m_Play.m_bFastBack = 0;
    ClearLastVideoSeconds(port.m_Play);
    port.m_View.m_bZoom = 0;
    port.m_Draw.ReleaseAll();
    return true;
}

} // namespace tavlo
