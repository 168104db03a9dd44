/*
 * Wraps CodecInstance in C functions: each call casts the opaque handle back to the object that
 * Mivo_Dec_Create allocated and forwards to it. Where decoding, draining or collecting parameter
 * sets runs out of memory, std::bad_alloc is turned into a result code. No call takes a lock here.
 */
#include "MivoDec.h"

#include <climits>
#include <new>

#include "CodecInstance.h"

using tavlo::codec::CodecInstance;

extern "C" void* Mivo_Dec_Create(int32_t, int32_t)
{
    return new (std::nothrow) CodecInstance();
}

extern "C" int32_t Mivo_Dec_Frame(void* hDecoder, const uint8_t* pData, int32_t nLen, int32_t,
                                  int32_t, DecOutput* pOut)
{
    // Only the handle is checked here; pData, nLen and pOut reach Decode as they came.
    if (!hDecoder)
        return MIVO_DEC_BAD_ARGUMENT;
    try {
        return static_cast<CodecInstance*>(hDecoder)->Decode(pData, nLen, pOut);
    } catch (const std::bad_alloc&) {
        return MIVO_DEC_OUT_OF_MEMORY;
    }
}

extern "C" int32_t Mivo_Dec_Drain(void* hDecoder, DecOutput* pOut)
{
    if (!hDecoder || !pOut)
        return MIVO_DEC_BAD_ARGUMENT;
    try {
        return static_cast<CodecInstance*>(hDecoder)->Drain(pOut);
    } catch (const std::bad_alloc&) {
        return MIVO_DEC_OUT_OF_MEMORY;
    }
}

extern "C" void Mivo_Dec_Flush(void* hDecoder)
{
    if (hDecoder)
        static_cast<CodecInstance*>(hDecoder)->Flush();
}

extern "C" void Mivo_Dec_FrameThreads(void* hDecoder, int32_t nOn)
{
    if (hDecoder)
        static_cast<CodecInstance*>(hDecoder)->SetFrameThreads(nOn != 0);
}

extern "C" int32_t Mivo_Dec_Held(void* hDecoder)
{
    return hDecoder ? static_cast<CodecInstance*>(hDecoder)->Held() : 0;
}

extern "C" int32_t Mivo_Dec_ParameterSets(void* hDecoder, uint8_t* pBuf, int32_t nSize)
{
    // A negative size must stop here: cast to size_t, -1 would pass for the largest possible
    // buffer.
    if (!hDecoder || nSize < 0)
        return MIVO_DEC_BAD_ARGUMENT;
    try {
        const size_t n = static_cast<CodecInstance*>(hDecoder)->ParameterSets(
            pBuf, static_cast<size_t>(nSize));
        // A larger length would not fit the signed result, whose negative values mean errors.
        return n > INT32_MAX ? MIVO_DEC_OUT_OF_MEMORY : static_cast<int32_t>(n);
    } catch (const std::bad_alloc&) {
        return MIVO_DEC_OUT_OF_MEMORY;
    }
}

extern "C" void Mivo_Dec_Destroy(void* hDecoder)
{
    if (!hDecoder)
        return;
    // Deleting through void* would not run the destructor, hence the cast.
    delete static_cast<CodecInstance*>(hDecoder);
}
