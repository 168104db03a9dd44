/*
 * Times calls through a fixed pool of slots that the calling threads share with one watchdog
 * thread. A Ticket claims a slot before the call and releases it after, when the time goes into
 * the figures; meanwhile the watchdog scans the slots every 20 ms and reports calls past their
 * bound. Each slot has its own mutex, the figures have another, and no slot lock or figures lock
 * is held while an overrun is reported.
 */
#include "CallWatch.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace tavlo::chaos {

namespace {

constexpr auto kWatchPeriod = std::chrono::milliseconds(20);

int64_t ElapsedUs(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

} // namespace

// The thread starts inside the initializer list, so m_watchdog must stay the last member: Watch
// uses the slots, the stop flag and the report at once.
CallWatch::CallWatch(double scale, OverrunReport overrun)
    : m_scale(scale), m_overrun(std::move(overrun)), m_watchdog([this] { Watch(); })
{
}

CallWatch::~CallWatch()
{
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the watchdog's
        // test of m_stop and its wait.
        std::lock_guard lock(m_stopMutex);
        m_stop = true;
    }
    m_stopCv.notify_all();
    m_watchdog.join();
}

int64_t CallWatch::ScaledMs(Bound bound) const
{
    // Rounds up, so a bound of 5 ms at scale 1.5 becomes 8 ms.
    return int64_t(std::ceil(double(bound.ms) * m_scale));
}

CallWatch::Ticket::Ticket(CallWatch& watch, const char* name, const std::string& args,
                          Bound bound)
    : m_watch(watch), m_slot(watch.Claim(name, args, bound))
{
}

CallWatch::Ticket::~Ticket()
{
    m_watch.Release(m_slot);
}

CallWatch::Slot* CallWatch::Claim(const char* name, const std::string& args, Bound bound)
{
    const size_t first = m_nextSlot.fetch_add(1, std::memory_order_relaxed);
    for (size_t i = 0; i < kSlots; ++i) {
        Slot& slot = m_slots[(first + i) % kSlots];
        // A slot whose lock is taken, for instance by the watchdog's scan, is passed over rather
        // than waited for.
        std::unique_lock lock(slot.mutex, std::try_to_lock);
        if (!lock.owns_lock() || slot.busy)
            continue;
        slot.busy = true;
        slot.told = false;
        slot.name = name;
        slot.args = args;
        slot.boundMs = ScaledMs(bound);
        slot.start = Clock::now();
        return &slot;
    }
    return nullptr; // more calls at once than slots: this one goes untimed
}

std::string CallWatch::Describe(const Slot& slot)
{
    return std::string(slot.name) + "(" + slot.args + ")";
}

void CallWatch::Release(Slot* slot)
{
    // A call that found no slot is left out of the counts as well as the timing.
    if (slot == nullptr)
        return;
    std::string name;
    std::string call;
    int64_t us = 0;
    int64_t boundMs = 0;
    bool tell = false;
    {
        std::lock_guard lock(slot->mutex);
        us = ElapsedUs(slot->start);
        boundMs = slot->boundMs;
        name = slot->name;
        call = Describe(*slot);
        // The told flag is read and set under the slot's lock, so either the watchdog or this
        // return reports an overrun, never both. The comparison is in microseconds: with a bound
        // of 50 ms, a call of 50.4 ms is reported here, though the watchdog's whole milliseconds
        // still show 50.
        tell = !slot->told && us > boundMs * 1000;
        slot->busy = false;
        slot->told = false;
    }
    {
        std::lock_guard lock(m_figuresMutex);
        Figures& f = m_figures[name];
        ++f.calls;
        ++m_total;
        if (us > f.longestUs)
            f.longestUs = us;
        if (us > m_longestUs) {
            m_longestUs = us;
            m_longestCall = call;
        }
    }
    if (tell)
        m_overrun(call, us / 1000, boundMs);
}

void CallWatch::Watch()
{
    std::unique_lock stopLock(m_stopMutex);
    // The stop mutex is held through each scan, reports included, and let go only in the wait, so
    // the destructor waits for a running report to end.
    while (!m_stopCv.wait_for(stopLock, kWatchPeriod, [&] { return m_stop; })) {
        for (Slot& slot : m_slots) {
            std::string call;
            int64_t ms = 0;
            int64_t boundMs = 0;
            {
                std::lock_guard lock(slot.mutex);
                if (!slot.busy || slot.told)
                    continue;
                ms = ElapsedUs(slot.start) / 1000;
                if (ms <= slot.boundMs)
                    continue;
                slot.told = true;
                boundMs = slot.boundMs;
                call = Describe(slot);
            }
            m_overrun(call, ms, boundMs);
        }
    }
}

std::map<std::string, CallWatch::Figures> CallWatch::PerExport() const
{
    std::lock_guard lock(m_figuresMutex);
    return m_figures;
}

std::string CallWatch::LongestCall(int64_t* us) const
{
    std::lock_guard lock(m_figuresMutex);
    *us = m_longestUs;
    return m_longestCall;
}

uint64_t CallWatch::TotalCalls() const
{
    std::lock_guard lock(m_figuresMutex);
    return m_total;
}

std::vector<std::string> CallWatch::Running() const
{
    std::vector<std::string> running;
    // Slots are locked one after another, so the list is not a picture of a single moment.
    for (const Slot& slot : m_slots) {
        std::lock_guard lock(slot.mutex);
        if (slot.busy)
            running.push_back(Describe(slot) + " running " +
                              std::to_string(ElapsedUs(slot.start) / 1000) + " ms");
    }
    return running;
}

std::string Args()
{
    return {};
}

std::string ArgText(int64_t v)
{
    return std::to_string(v);
}

std::string ArgText(uint64_t v)
{
    return std::to_string(v);
}

std::string ArgText(const void* p)
{
    if (p == nullptr)
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

std::string ArgText(const char* s)
{
    return s == nullptr ? std::string("null") : "\"" + std::string(s) + "\"";
}

std::string ArgText(const std::string& s)
{
    return s;
}

std::string ArgText(double v)
{
    char text[48];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

} // namespace tavlo::chaos
