/*
 * Carries requests from client threads to the play thread through atomic flags, two of them paired
 * with a target value. Raising, polling and clearing take no lock, so the order of the stores
 * matters.
 */
#include "ports/play/Requests.h"

#include <chrono>
#include <thread>

#include "ports/PlayerPort.h"

namespace tavlo {

namespace {

constexpr int kWaitPauses = 10;
constexpr auto kWaitPause = std::chrono::milliseconds(4);

bool IsSet(const std::atomic<int32_t>& flag)
{
    return flag.load(std::memory_order_acquire) != 0;
}

} // namespace

bool RequestPending(const PortPlay& play)
{
    // The flags are read one after another, not as a single snapshot.
    return IsSet(play.m_bReqSetFrameNum) || IsSet(play.m_bReqSetPlayedTime) ||
           IsSet(play.m_bReqOneByOneBack) || IsSet(play.m_bReqOneByOne);
}

bool WaitForNoRequest(const PortPlay& play)
{
    for (int pauses = 0;; ++pauses) {
        if (!RequestPending(play))
            return true;
        // Checked after the test, so the flags are looked at once more after the tenth pause.
        if (pauses == kWaitPauses)
            return false;
        std::this_thread::sleep_for(kWaitPause);
    }
}

void ClearRequests(PortPlay& play)
{
    for (std::atomic<int32_t>* flag : {&play.m_bReqSetFrameNum, &play.m_bReqSetPlayedTime,
                                       &play.m_bReqOneByOneBack, &play.m_bReqOneByOne})
        flag->store(0, std::memory_order_release);
    play.m_nTargetFrame.store(0);
    play.m_nTargetTime.store(0);
}

void RaiseRequest(std::atomic<int32_t>& flag, std::atomic<uint32_t>& target, uint32_t value)
{
    // A reader that sees the flag through an acquire load also sees this target.
    target.store(value, std::memory_order_release);
    flag.store(1, std::memory_order_release);
}

} // namespace tavlo
