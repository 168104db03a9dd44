#include "ports/Steps.h"

#include "ports/PlayThread.h"
#include "ports/PlayerPort.h"

// Until seeking and stepping are built, each step serves its request by clearing it.

namespace tavlo {

int32_t SeekFrameStep(PlayRun& run)
{
    run.port.m_Play.m_bReqSetFrameNum = 0;
    return 0;
}

int32_t SeekTimeStep(PlayRun& run)
{
    run.port.m_Play.m_bReqSetPlayedTime = 0;
    return 0;
}

int32_t StepBackStep(PlayRun& run)
{
    run.port.m_Play.m_bReqOneByOneBack = 0;
    return 0;
}

int32_t StepForwardStep(PlayRun& run)
{
    run.port.m_Play.m_bReqOneByOne = 0;
    return 0;
}

int32_t RepaintStep(PlayRun&)
{
    return 0;
}

int32_t FastBackStep(PlayRun& run)
{
    run.port.m_Play.m_bFastBack = 0;
    return 0;
}

} // namespace tavlo
