// Sequences of frames through one decoder instance, the way a play thread feeds
// it; every picture that comes out is read whole.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzFrames.h"
#include "codecs/video/MivoDec.h"

namespace {

// Reads every sample the record describes, so that a picture pointing outside
// its memory shows up under the address sanitizer.
unsigned ReadPicture(const DecOutput& out)
{
    unsigned sum = 0;
    const int cw = (out.nWidth + 1) / 2;
    const int ch = (out.nHeight + 1) / 2;
    for (int r = 0; r < out.nHeight; ++r)
        for (int c = 0; c < out.nWidth; ++c)
            sum += out.pY[static_cast<ptrdiff_t>(r) * out.nStride + c];
    for (int r = 0; r < ch; ++r)
        for (int c = 0; c < cw; ++c) {
            sum += out.pU[static_cast<ptrdiff_t>(r) * (out.nStride / 2) + c];
            sum += out.pV[static_cast<ptrdiff_t>(r) * (out.nStride / 2) + c];
        }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tavlo::codec::fuzz;
    if (size < 1)
        return 0;
    const bool recreate = (data[0] & kRecreateOnFailure) != 0;
    void* dec = Mivo_Dec_Create(120, 80);
    if (!dec)
        return 0;
    volatile unsigned sink = 0;
    for (const FrameRef& f : SplitFrames(data, size)) {
        // Each payload in a block of its own exact size: a read past it is caught.
        std::vector<uint8_t> payload(f.data, f.data + f.size);
        DecOutput out;
        const int32_t rc = Mivo_Dec_Frame(dec, payload.empty() ? nullptr : payload.data(),
                                          static_cast<int32_t>(payload.size()), 0, 0, &out);
        if (rc == MIVO_DEC_OK) {
            if (out.nWidth < 1 || out.nHeight < 1 || out.nStride < out.nWidth || !out.pY ||
                !out.pU || !out.pV || out.nOutputType != 0)
                __builtin_trap();
            sink = sink + ReadPicture(out);
        } else if (rc == MIVO_DEC_NO_PICTURE_YET) {
            continue;
        } else if (rc > 0) {
            __builtin_trap();
        } else if (recreate) {
            Mivo_Dec_Destroy(dec);
            dec = Mivo_Dec_Create(120, 80);
            if (!dec)
                return 0;
        }
    }
    Mivo_Dec_Destroy(dec);
    (void)sink;
    return 0;
}
