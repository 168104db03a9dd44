// CEngineMngr: the manager shape of the enhancement libraries. It issues handles
// through its CIdDispather and keeps one engine per handle, each guarded by the
// mutex of its slot. A library's manager derives from it, naming its level setter,
// per-frame call and engine deleter (Lib::kMngrName, Lib::kDeleterName).
#pragma once

#include <atomic>
#include <new>

#include "Guarded.h"
#include "Handledispather.h"

namespace mivo_frame {

template <class Engine, class Lib>
class CEngineMngr {
public:
    static constexpr int kEngineCount = 128;

    CEngineMngr()
    {
        for (auto& e : engines)
            e.store(nullptr, std::memory_order_relaxed);
    }
    CEngineMngr(const CEngineMngr&) = delete;
    CEngineMngr& operator=(const CEngineMngr&) = delete;

    EnhanceResult Init()
    {
        const EnhanceResult r = idDispather.Init(kEngineCount);
        if (r != ENH_OK) {
            MIVO_LOG(Lib, Lib::kMngrName);
            return r;
        }
        for (auto& e : engines)
            e.store(nullptr, std::memory_order_relaxed);
        return ENH_OK;
    }

    EnhanceResult UnInit()
    {
        for (EngineHandle id = 0; id < kEngineCount; ++id) {
            if (idDispather.IsHandleBusy(id))
                Stop(id);
        }
        idDispather.UnInit();
        return ENH_OK;
    }

    EnhanceResult Start(EngineHandle* pId)
    {
        Engine* engine = NewEngine();
        if (!engine) {
            MIVO_LOG(Lib, Lib::kMngrName);
            return ENH_ERR_NO_MEMORY;
        }
        EnhanceResult r = Guarded([&] { return engine->start(); });
        if (r != ENH_OK) {
            MIVO_LOG(Lib, Lib::kMngrName);
            DeleteEngine(engine);
            return r;
        }
        EngineHandle id = -1;
        if (idDispather.CreateHandle(&id, false) != ENH_OK || id < 0 || id >= kEngineCount) {
            MIVO_LOG(Lib, Lib::kMngrName);
            StopAndDelete(engine);
            if (id >= 0)
                idDispather.DestroyHandle(id);
            return ENH_ERR_NO_HANDLE;
        }
        r = engineMutex[id].Create();
        if (r != ENH_OK) {
            MIVO_LOG(Lib, Lib::kMngrName);
            StopAndDelete(engine);
            idDispather.DestroyHandle(id);
            return r;
        }
        CAutoMutex<Lib> lock(&engineMutex[id]);
        engines[id].store(engine, std::memory_order_release);
        *pId = id;
        return ENH_OK;
    }

    // Removes, stops and deletes the engine of a handle and frees the handle;
    // a handle that is not in use is only freed again.
    EnhanceResult Stop(EngineHandle id)
    {
        if (id < 0 || id >= kEngineCount) {
            MIVO_LOG(Lib, Lib::kMngrName);
            return ENH_ERR_HANDLE;
        }
        CMutex<Lib>& slot = engineMutex[id];
        Engine* engine = nullptr;
        {
            // Waits for a level change or picture in progress on this handle.
            CAutoMutex<Lib> lock(&slot);
            engine = engines[id].exchange(nullptr, std::memory_order_acq_rel);
        }
        // No other call can reach the engine now; stop it outside the lock.
        if (engine)
            StopAndDelete(engine);
        idDispather.DestroyHandle(id);
        if (slot.Close() != ENH_OK)
            MIVO_LOG(Lib, Lib::kMngrName);
        return ENH_OK;
    }

    // The mutex of a handle's slot, held for the whole of every call on its engine.
    CMutex<Lib>& SlotMutex(EngineHandle id) { return engineMutex[id]; }

protected:
    ~CEngineMngr() = default;

    // The body of a level setter or per-frame call named func: op runs on the
    // handle's engine under the slot's mutex, and its result is returned.
    template <class Op>
    EnhanceResult CallEngine(EngineHandle id, const char* func, Op&& op)
    {
        if (!idDispather.IsHandleBusy(id)) {
            MIVO_LOG_AS(Lib, Lib::kMngrName, func);
            return ENH_ERR_NOT_READY;
        }
        CAutoMutex<Lib> lock(&engineMutex[id]);
        Engine* engine = engines[id].load(std::memory_order_acquire);
        if (!engine) {
            MIVO_LOG_AS(Lib, Lib::kMngrName, func);
            return ENH_ERR_NOT_READY;
        }
        const EnhanceResult r = Guarded([&] { return op(*engine); });
        if (r != ENH_OK)
            MIVO_LOG_AS(Lib, Lib::kMngrName, func);
        return r;
    }

    // The engine deleter: destroys and frees an engine without stopping it.
    EnhanceResult DeleteEngine(Engine* engine)
    {
        if (!engine) {
            MIVO_LOG_AS(Lib, Lib::kMngrName, Lib::kDeleterName);
            return ENH_ERR_PARAM;
        }
        delete engine;
        return ENH_OK;
    }

private:
    static Engine* NewEngine() noexcept
    {
        try {
            return new (std::nothrow) Engine();
        } catch (...) {
            return nullptr;
        }
    }

    void StopAndDelete(Engine* engine)
    {
        Guarded([&] { return engine->stop(); });
        DeleteEngine(engine);
    }

    CIdDispather<Lib> idDispather;
    std::atomic<Engine*> engines[kEngineCount];
    CMutex<Lib> engineMutex[kEngineCount];
};

} // namespace mivo_frame
