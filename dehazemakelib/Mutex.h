// CMutex: a lock with a created flag, made by Create and retired by Close;
// CAutoMutex: its scope lock. One implementation for every enhancement library,
// instantiated per library (Lib gives the tag and the namespace of the logs).
#pragma once

#include <pthread.h>

#include <atomic>
#include <thread>

#include "EnhanceLog.h"
#include "EnhanceResult.h"

namespace mivo_frame {

template <class Lib>
class CMutex {
public:
    CMutex() = default;
    // Leaves closing to Close; the lock object itself lives as long as this.
    ~CMutex()
    {
        created.store(false, std::memory_order_relaxed);
        pthread_mutex_destroy(&hMutex);
    }
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    EnhanceResult Create()
    {
        if (created.load(std::memory_order_acquire)) {
            MIVO_LOG(Lib, "CMutex");
            return ENH_ERR_ALREADY;
        }
        // The lock is made with this object and never destroyed while in use, so
        // a call racing a Close never touches a destroyed mutex; creating cannot
        // fail on this platform.
        created.store(true, std::memory_order_release);
        return ENH_OK;
    }

    EnhanceResult Wait()
    {
        if (!created.load(std::memory_order_acquire)) {
            MIVO_LOG_WARN(Lib, "CMutex");
            std::printf("mutex not create\n");
            return ENH_ERR_NOT_READY;
        }
        if (pthread_mutex_lock(&hMutex) != 0)
            return ENH_ERR_SYSTEM;
        owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return ENH_OK;
    }

    EnhanceResult Release()
    {
        // Only the holder finds its own id here: it stored it, and no other
        // thread stores one until it has the lock.
        const bool held = owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
        if (!created.load(std::memory_order_acquire)) {
            MIVO_LOG_WARN(Lib, "CMutex");
            std::printf("mutex not create\n");
            // A racing Close may have retired the mutex while this thread held
            // it; give it back so that the next Create finds it free. Any other
            // thread leaves it alone.
            if (held)
                Unlock();
            return ENH_ERR_NOT_READY;
        }
        if (!held || !Unlock()) {
            MIVO_LOG(Lib, "CMutex");
            return ENH_ERR_SYSTEM;
        }
        return ENH_OK;
    }

    EnhanceResult Close()
    {
        if (!created.load(std::memory_order_acquire)) {
            MIVO_LOG(Lib, "CMutex");
            return ENH_ERR_NOT_READY;
        }
        created.store(false, std::memory_order_release);
        return ENH_OK;
    }

    bool IsCreated() const { return created.load(std::memory_order_acquire); }

private:
    bool Unlock()
    {
        owner.store(std::thread::id(), std::memory_order_relaxed);
        return pthread_mutex_unlock(&hMutex) == 0;
    }

    std::atomic<bool> created{false};
    // The thread that holds hMutex, so that only it unlocks it: unlocking a
    // mutex one does not hold is an error at best.
    std::atomic<std::thread::id> owner{};
    // Error-checking: a second Wait by the holder fails instead of hanging.
    pthread_mutex_t hMutex = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;
};

template <class Lib>
class CAutoMutex {
public:
    explicit CAutoMutex(CMutex<Lib>* mutex)
    {
        if (!mutex) {
            MIVO_LOG(Lib, "CAutoMutex");
            return;
        }
        pMutex = mutex;
        pMutex->Wait();
    }
    ~CAutoMutex()
    {
        if (pMutex)
            pMutex->Release();
    }
    CAutoMutex(const CAutoMutex&) = delete;
    CAutoMutex& operator=(const CAutoMutex&) = delete;

private:
    CMutex<Lib>* pMutex = nullptr;
};

} // namespace mivo_frame
