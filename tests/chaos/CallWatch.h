#pragma once
// Times every call the chaos client makes into the library, from any thread (client
// threads and the library's own threads, inside callbacks): counts and longest time per
// export, the longest call of all, and a watchdog that names each call still running
// past its bound, with its arguments.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavlo::chaos {

using Clock = std::chrono::steady_clock;

// How long a call may take, in milliseconds, before the scale of the build.
struct Bound {
    int64_t ms;
};

inline constexpr Bound kQuick{1000};       // no join, at most a short lock or pause
inline constexpr Bound kLibraryCall{2000}; // waits on an enhancement engine's picture
inline constexpr Bound kJoin{5000};        // waits for a port's threads
inline constexpr Bound kEveryPort{15000};  // works through all 129 ports (40 ms each)

// What the watchdog tells: a call over its bound, named with its arguments.
using OverrunReport = std::function<void(const std::string& call, int64_t elapsedMs,
                                         int64_t boundMs)>;

class CallWatch {
public:
    // scale multiplies every bound (slow sanitizer builds); overrun is told once per
    // call that passes its bound, from the watchdog thread or when the call returns.
    CallWatch(double scale, OverrunReport overrun);
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    // Runs call() as the export name with its arguments written out; its result.
    template <class F>
    auto Run(const char* name, const std::string& args, Bound bound, F&& call) -> decltype(call())
    {
        Ticket ticket(*this, name, args, bound);
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
        } else {
            auto result = call();
            return result;
        }
    }

    struct Figures {
        uint64_t calls = 0;
        int64_t longestUs = 0;
    };
    std::map<std::string, Figures> PerExport() const;
    // The longest call of the run: export with arguments, and its time.
    std::string LongestCall(int64_t* us) const;
    uint64_t TotalCalls() const;
    // The calls running now, each with how long it has run.
    std::vector<std::string> Running() const;
    int64_t ScaledMs(Bound bound) const;

private:
    struct Slot {
        mutable std::mutex mutex;
        bool busy = false;
        bool told = false;
        const char* name = nullptr;
        std::string args;
        Clock::time_point start;
        int64_t boundMs = 0;
    };
    // Claims a slot for the call's lifetime, and on return notes the figures.
    class Ticket {
    public:
        Ticket(CallWatch& watch, const char* name, const std::string& args, Bound bound);
        ~Ticket();
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        CallWatch& m_watch;
        Slot* m_slot;
    };

    Slot* Claim(const char* name, const std::string& args, Bound bound);
    void Release(Slot* slot);
    void Watch();
    static std::string Describe(const Slot& slot);

    static constexpr size_t kSlots = 512;
    const double m_scale;
    const OverrunReport m_overrun;
    std::array<Slot, kSlots> m_slots;
    std::atomic<size_t> m_nextSlot{0};

    mutable std::mutex m_figuresMutex;
    std::map<std::string, Figures> m_figures;
    std::string m_longestCall;
    int64_t m_longestUs = 0;
    uint64_t m_total = 0;

    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stop = false;
    std::thread m_watchdog;
};

// "name(a, b, c)" pieces: each argument written as a decimal or a hexadecimal
// pointer, joined by ", ".
std::string Args();
template <class T, class... Rest>
std::string Args(const T& first, const Rest&... rest);

std::string ArgText(int64_t v);
std::string ArgText(uint64_t v);
std::string ArgText(const void* p);
std::string ArgText(const char* s);
std::string ArgText(const std::string& s);
std::string ArgText(double v);
inline std::string ArgText(int32_t v) { return ArgText(int64_t(v)); }
inline std::string ArgText(uint32_t v) { return ArgText(uint64_t(v)); }
inline std::string ArgText(uint16_t v) { return ArgText(uint64_t(v)); }
inline std::string ArgText(float v) { return ArgText(double(v)); }

template <class T, class... Rest>
std::string Args(const T& first, const Rest&... rest)
{
    std::string text = ArgText(first);
    if constexpr (sizeof...(rest) > 0)
        text += ", " + Args(rest...);
    return text;
}

} // namespace tavlo::chaos
