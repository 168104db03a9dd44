// CApiSingleton: a library's initialised flag and its manager, one per process,
// made on the first call into the library and destroyed among the exit handlers.
#pragma once

#include <atomic>

#include "EnhanceResult.h"

namespace mivo_frame {

// Lib may define static OnInit() and OnUnInit() for library-wide tables that
// live while the library is initialised.
template <class LibT, class Mngr>
class CApiSingleton {
public:
    using Lib = LibT;

    // The instance is a function-local static: built on the first call (the
    // player's Init at load), its destruction registered with the exit handlers
    // then, so it runs after the handlers registered before that call returned.
    static CApiSingleton& GetInstance()
    {
        static CApiSingleton instance;
        return instance;
    }

    bool IsInited() const { return inited.load(std::memory_order_acquire); }
    Mngr& GetMngr() { return mngr; }

    EnhanceResult Init()
    {
        const EnhanceResult r = mngr.Init();
        if (r != ENH_OK)
            return r;
        if constexpr (requires { Lib::OnInit(); })
            Lib::OnInit();
        inited.store(true, std::memory_order_release);
        return ENH_OK;
    }

    EnhanceResult UnInit()
    {
        inited.store(false, std::memory_order_release);
        ShutDown();
        return ENH_OK;
    }

    ~CApiSingleton()
    {
        if (inited.exchange(false))
            ShutDown();
    }

    CApiSingleton(const CApiSingleton&) = delete;
    CApiSingleton& operator=(const CApiSingleton&) = delete;

private:
    CApiSingleton() = default;

    void ShutDown()
    {
        mngr.UnInit();
        if constexpr (requires { Lib::OnUnInit(); })
            Lib::OnUnInit();
    }

    std::atomic<bool> inited{false};
    Mngr mngr;
};

} // namespace mivo_frame
