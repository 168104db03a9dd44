// Runs an operation that yields an EnhanceResult and turns any exception it
// raises into a result, so that none leaves a library's C interface.
#pragma once

#include <new>

#include "EnhanceResult.h"

namespace mivo_frame {

template <class Op>
EnhanceResult Guarded(Op&& op) noexcept
{
    try {
        return op();
    } catch (const std::bad_alloc&) {
        return ENH_ERR_NO_MEMORY;
    } catch (...) {
        return ENH_ERR_SYSTEM;
    }
}

} // namespace mivo_frame
