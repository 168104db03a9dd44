#pragma once
// The enhancement libraries' real functions behind the chain's call table, each call
// noted (library, operation, handle, level, planes) and, on request, refused or held
// by a hook, for tests of the chain and of the level exports.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "decode/EnhanceCalls.h"

namespace tavlo::test {

enum class Lib { Defog, Stab, HD };
enum class Op { Start, Level, Picture, Stop };

struct EnhanceCall {
    Lib lib;
    Op op;
    int32_t handle = -1; // the handle given; for a Start, the one it gave (-1: none)
    int32_t level = 0;   // Level only
    const uint8_t* y = nullptr;   // Picture only: the input's luma plane
    const uint8_t* out = nullptr; // Picture only
    int32_t uvStride = 0;         // Picture only
};

class CountedEnhance {
public:
    // The table to give a wrapper; what was noted and every refusal are cleared.
    static EnhanceCalls Calls();

    static std::vector<EnhanceCall> Noted();
    static size_t Count(Lib lib, Op op);
    // The libraries of the per-picture calls, in order.
    static std::vector<Lib> PictureOrder();
    static void Clear();

    // A Start of the library gives no handle; a picture of it is refused.
    static inline std::atomic<bool> startFails[3]{};
    static inline std::atomic<bool> pictureRefused[3]{};
    // Runs inside every call, before the library's function (and with no lock of the
    // seam held), on the thread that made it.
    static inline std::function<void(const EnhanceCall&)> hook;
    // Runs after the library's function returned.
    static inline std::function<void(const EnhanceCall&)> after;

    static void Note(const EnhanceCall& call);
    static void After(const EnhanceCall& call);

private:
    static inline std::mutex s_mutex;
    static inline std::vector<EnhanceCall> s_calls;
};

} // namespace tavlo::test
