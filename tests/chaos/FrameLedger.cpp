/*
 * Predicts what becomes of each queued frame and checks the pictures that arrive against the
 * prediction. FateModel applies the drop rules; FrameLedger keeps the stamps still awaited in
 * queue order and counts the rest by outcome. The feeder and the decode callback may run on
 * different threads, so the ledger's methods take its mutex, while FateModel has no lock and
 * belongs to one thread.
 */
#include "FrameLedger.h"

#include <algorithm>

namespace tavlo::chaos {

namespace {

constexpr uint32_t kTakerLimit = 1048576; // larger payloads are dropped when taken
constexpr int32_t kKeyFramesOnlySpeed = 3;
constexpr size_t kStampsTold = 8;

// Lists at most n stamps: ten stamps with n = 8 give eight numbers and then ", ...".
std::string Stamps(const std::deque<uint32_t>& stamps, size_t n)
{
    std::string text;
    for (size_t i = 0; i < n && i < stamps.size(); ++i)
        text += (i ? ", " : "") + std::to_string(stamps[i]);
    if (n < stamps.size())
        text += ", ...";
    return text;
}

} // namespace

Fate FateModel::Next(uint32_t frameNum, bool key, uint32_t payloadBytes, int32_t speed)
{
    // The size rule comes first and applies to key frames too. A dropped frame returns before
    // m_lastNum changes, so the next one is still compared with the last frame that passed.
    if (payloadBytes > kTakerLimit)
        return Fate::DroppedOversize;
    if (speed >= kKeyFramesOnlySpeed && !key)
        return Fate::DroppedSpeed;
    // The unsigned difference wraps, so frame 0 follows 0xFFFFFFFF.
    if (!key && !(m_havePassed && frameNum - m_lastNum == 1))
        return Fate::DroppedSkipped;
    m_havePassed = true;
    m_lastNum = frameNum;
    return Fate::Decoded;
}

void FrameLedger::Queued(uint32_t stamp, Fate fate)
{
    std::lock_guard lock(m_mutex);
    ++m_counts.queued;
    switch (fate) {
    case Fate::Decoded: m_awaited.push_back(stamp); break;
    case Fate::DroppedOversize: ++m_counts.droppedOversize; break;
    case Fate::DroppedSkipped: ++m_counts.droppedSkipped; break;
    case Fate::DroppedSpeed: ++m_counts.droppedSpeed; break;
    }
}

void FrameLedger::Refused(uint32_t stamp, Fate fate)
{
    std::lock_guard lock(m_mutex);
    --m_counts.queued;
    switch (fate) {
    case Fate::Decoded:
        // The picture may have come before the refusal, so the stamp is removed only if it is
        // still the newest one awaited.
        if (!m_awaited.empty() && m_awaited.back() == stamp)
            m_awaited.pop_back();
        break;
    case Fate::DroppedOversize: --m_counts.droppedOversize; break;
    case Fate::DroppedSkipped: --m_counts.droppedSkipped; break;
    case Fate::DroppedSpeed: --m_counts.droppedSpeed; break;
    }
}

std::string FrameLedger::Decoded(uint32_t stamp)
{
    std::lock_guard lock(m_mutex);
    const auto at = std::find(m_awaited.begin(), m_awaited.end(), stamp);
    if (at == m_awaited.end()) {
        ++m_counts.unexpected;
        return "picture of frame " + std::to_string(stamp) +
               " decoded, but no such frame is awaited (next awaited: " +
               Stamps(m_awaited, kStampsTold) + ")";
    }
    std::string fault;
    // With 1, 2, 3 awaited, picture 3 makes 1 and 2 lost. They leave the queue with it, so a late
    // picture 1 would count as unexpected.
    if (at != m_awaited.begin()) {
        const std::deque<uint32_t> skipped(m_awaited.begin(), at);
        m_counts.lost += skipped.size();
        fault = "frames " + Stamps(skipped, kStampsTold) + " queued but passed over: frame " +
                std::to_string(stamp) + " came first";
    }
    m_awaited.erase(m_awaited.begin(), at + 1);
    ++m_counts.decoded;
    return fault;
}

size_t FrameLedger::Awaited() const
{
    std::lock_guard lock(m_mutex);
    return m_awaited.size();
}

std::string FrameLedger::GiveUp()
{
    std::lock_guard lock(m_mutex);
    if (m_awaited.empty())
        return {};
    const std::string lost = std::to_string(m_awaited.size()) + " frames queued, never decoded: " +
                             Stamps(m_awaited, kStampsTold);
    m_counts.lost += m_awaited.size();
    m_awaited.clear();
    return lost;
}

FrameLedger::Counts FrameLedger::Totals() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

} // namespace tavlo::chaos
