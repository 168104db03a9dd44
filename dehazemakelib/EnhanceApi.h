// The C-interface pattern of the enhancement libraries: each C function reaches
// its library's singleton and checks, in order, the initialised flag, then its
// out pointer or handle, before it hands on to the manager.
#pragma once

#include "EnhanceLog.h"
#include "Guarded.h"

namespace mivo_frame {

inline constexpr int kApiHandleCount = 128;

template <class Singleton>
EnhanceResult ApiInit(const char* fn) noexcept
{
    using Lib = typename Singleton::Lib;
    return Guarded([&] {
        Singleton& s = Singleton::GetInstance();
        if (s.IsInited()) {
            MIVO_LOG_C(Lib, fn);
            return EnhanceResult(ENH_ERR_ALREADY);
        }
        return s.Init();
    });
}

// Runs body(singleton) when the library is initialised; otherwise the refusal
// of the C function fn.
template <class Singleton, class Body>
EnhanceResult WhenInited(const char* fn, Body&& body) noexcept
{
    using Lib = typename Singleton::Lib;
    return Guarded([&] {
        Singleton& s = Singleton::GetInstance();
        if (!s.IsInited()) {
            MIVO_LOG_C(Lib, fn);
            return EnhanceResult(ENH_ERR_NOT_INIT);
        }
        return body(s);
    });
}

template <class Singleton>
EnhanceResult ApiUnInit(const char* fn) noexcept
{
    return WhenInited<Singleton>(fn, [](Singleton& s) { return s.UnInit(); });
}

template <class Singleton>
EnhanceResult ApiStart(const char* fn, EngineHandle* out) noexcept
{
    using Lib = typename Singleton::Lib;
    return WhenInited<Singleton>(fn, [&](Singleton& s) {
        if (!out) {
            MIVO_LOG_C(Lib, fn);
            return EnhanceResult(ENH_ERR_PARAM);
        }
        EngineHandle id = -1;
        const EnhanceResult r = s.GetMngr().Start(&id);
        if (r == ENH_OK && id != -1) {
            *out = id;
            return EnhanceResult(ENH_OK);
        }
        MIVO_LOG_C(Lib, fn);
        return r != ENH_OK ? r : EnhanceResult(ENH_ERR_NO_HANDLE);
    });
}

// A per-handle function: op(manager) runs the manager's operation for handle.
template <class Singleton, class Op>
EnhanceResult ApiPerHandle(const char* fn, EngineHandle handle, Op&& op) noexcept
{
    using Lib = typename Singleton::Lib;
    return WhenInited<Singleton>(fn, [&](Singleton& s) {
        if (handle < 0 || handle >= kApiHandleCount) {
            MIVO_LOG_C(Lib, fn);
            return EnhanceResult(ENH_ERR_HANDLE);
        }
        const EnhanceResult r = op(s.GetMngr());
        if (r != ENH_OK)
            MIVO_LOG_C(Lib, fn);
        return r;
    });
}

} // namespace mivo_frame
