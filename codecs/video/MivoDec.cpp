#include "MivoDec.h"

#include <atomic>
#include <new>

#include "CodecInstance.h"

using tavlo::codec::CodecInstance;

namespace {

// The memory of the instance ended last. It is released when the next one ends,
// so that a new instance never has the handle of the instance ended just before
// it: a caller that replaces its instance (destroy, then create at once) can
// tell the fresh one from the old by its handle.
std::atomic<void*> g_endedLast{nullptr};

} // namespace

extern "C" void* Mivo_Dec_Create(int32_t, int32_t)
{
    return new (std::nothrow) CodecInstance();
}

extern "C" int32_t Mivo_Dec_Frame(void* hDecoder, const uint8_t* pData, int32_t nLen, int32_t,
                                  int32_t, DecOutput* pOut)
{
    if (!hDecoder)
        return MIVO_DEC_BAD_ARGUMENT;
    try {
        return static_cast<CodecInstance*>(hDecoder)->Decode(pData, nLen, pOut);
    } catch (const std::bad_alloc&) {
        return MIVO_DEC_OUT_OF_MEMORY;
    }
}

extern "C" void Mivo_Dec_Destroy(void* hDecoder)
{
    if (!hDecoder)
        return;
    static_cast<CodecInstance*>(hDecoder)->~CodecInstance();
    ::operator delete(g_endedLast.exchange(hDecoder));
}
