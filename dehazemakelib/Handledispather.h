// CIdDispather: hands out the lowest free handle id and tells whether an id is
// busy, under its own mutex.
#pragma once

#include <cstdint>

#include "Mutex.h"

namespace mivo_frame {

// A reserved handle is taken but not busy: CreateHandle passes over it, while IsHandleBusy answers
// false for it, just as for a free one.
enum HandleState : uint8_t {
    HANDLE_FREE = 0,
    HANDLE_BUSY = 1,
    HANDLE_RESERVED = 2,
};

template <class Lib>
class CIdDispather {
public:
    static constexpr int kMaxHandles = 1000;

    CIdDispather()
    {
        for (auto& s : handleState)
            s = HANDLE_FREE;
    }

    // The count is brought into 0 to kMaxHandles before it bounds a scan: 1500 becomes 1000 with a
    // warning, and -3 becomes 0, after which CreateHandle finds nothing to issue.
    EnhanceResult Init(int count)
    {
        max_handle_cnt = count;
        if (count > kMaxHandles) {
            MIVO_LOG_WARN(Lib, "CIdDispather");
            std::printf("max_handle_cnt exceed max count, count = %d\n", count);
            max_handle_cnt = kMaxHandles;
        }
        if (max_handle_cnt < 0)
            max_handle_cnt = 0;
        if (mutex.Create() != ENH_OK) {
            MIVO_LOG_INFO(Lib, "CIdDispather");
            std::printf("CreateMutex failed \n");
            return ENH_ERR_SYSTEM;
        }
        for (int i = 0; i < max_handle_cnt; ++i)
            handleState[i] = HANDLE_FREE;
        return ENH_OK;
    }

    EnhanceResult UnInit()
    {
        for (int i = 0; i < max_handle_cnt; ++i)
            handleState[i] = HANDLE_FREE;
        mutex.Close();
        return ENH_OK;
    }

    // Scans up from 0, so with 0, 1 and 3 taken the next id is 2. When nothing is free, *id keeps
    // the caller's value.
    EnhanceResult CreateHandle(EngineHandle* id, bool reserve)
    {
        {
            // Finding and marking share one lock, so two threads cannot take the same id. The
            // block ends before the failure is logged, which keeps printing outside the lock.
            CAutoMutex<Lib> lock(&mutex);
            for (int i = 0; i < max_handle_cnt; ++i) {
                if (handleState[i] == HANDLE_FREE) {
                    handleState[i] = reserve ? HANDLE_RESERVED : HANDLE_BUSY;
                    *id = i;
                    return ENH_OK;
                }
            }
        }
        MIVO_LOG(Lib, "CIdDispather");
        return ENH_ERR_NO_HANDLE;
    }

    // The old state is not looked at, so freeing an id that is already free also gives ENH_OK.
    EnhanceResult DestroyHandle(EngineHandle id)
    {
        if (id < 0 || id >= max_handle_cnt) {
            MIVO_LOG(Lib, "CIdDispather");
            return ENH_ERR_SYSTEM;
        }
        CAutoMutex<Lib> lock(&mutex);
        handleState[id] = HANDLE_FREE;
        return ENH_OK;
    }

    // The answer may be out of date once the lock is released, so CEngineMngr::CallEngine looks at
    // the engine pointer again under the slot's mutex.
    bool IsHandleBusy(EngineHandle id)
    {
        if (id < 0 || id >= max_handle_cnt) {
            MIVO_LOG(Lib, "CIdDispather");
            return false;
        }
        CAutoMutex<Lib> lock(&mutex);
        return handleState[id] == HANDLE_BUSY;
    }

private:
    CMutex<Lib> mutex;
    uint8_t handleState[kMaxHandles];
    int max_handle_cnt = kMaxHandles;
};

} // namespace mivo_frame
