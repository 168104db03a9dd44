#pragma once
// Keeps SDL, and the ALSA library below it, from writing to standard error while
// the SDL output opens or closes the device (on a machine without sound hardware
// ALSA explains at length why no device opens). Nothing process-wide of the
// client's is changed for good:
//  - ALSA: a handler of this thread only (alsa-lib's local error handler, which
//    its default handler defers to), the thread's previous one put back after;
//    a handler the client has set for the process is left to do what it does.
//  - SDL: its log output goes through a filter that drops what this thread logs
//    and hands everything else to the client's output function, which is put
//    back after (unless the client has set another meanwhile).

namespace tavlo::platform {

class SdlQuiet {
public:
    SdlQuiet();
    ~SdlQuiet();
    SdlQuiet(const SdlQuiet&) = delete;
    SdlQuiet& operator=(const SdlQuiet&) = delete;

private:
    void* m_alsa = nullptr;          // alsa-lib, while this lasts
    void* m_previousAlsa = nullptr;  // this thread's handler before
    bool m_sdlFiltered = false;
};

} // namespace tavlo::platform
