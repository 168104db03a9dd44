// Snapshot exports: pack a decoded picture tightly and write it as a BMP file.

#include <cstring>
#include <memory>
#include <new>

#include "Tavlo_PlaySDK.h"
#include "display/BmpWriter.h"

namespace {

using tavlo::PackedLayout;

// How the chroma rows of the source lie: half the luma stride apart, a whole
// stride apart, or not taken at all.
enum class ChromaRows { HalfStride, FullStride, None };

int32_t PackAndWrite(const uint8_t* pY, int32_t size, int32_t width, int32_t height,
                     ChromaRows chroma, const uint8_t* pV, const uint8_t* pU, const char* path)
{
    if (height <= 0)
        return 0;
    // The luma stride follows from the size the decoder reported (stride x h x 3 / 2).
    // A stride below the width would read rows past the planes: refused, nothing written.
    const int32_t stride = int32_t((int64_t(2) * (size / height)) / 3);
    if (width <= 0 || stride < width || !pY)
        return 0;

    const PackedLayout layout = tavlo::PackedLayoutFor(width, height);
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[layout.totalBytes]);
    if (!packed)
        return 0;

    for (int32_t r = 0; r < height; ++r)
        std::memcpy(packed.get() + size_t(r) * size_t(width), pY + size_t(r) * size_t(stride),
                    size_t(width));

    if (chroma != ChromaRows::None && pV && pU) {
        for (size_t r = 0; r < layout.chromaRows; ++r) {
            const size_t dest = r * layout.chromaRowBytes;
            const size_t source = chroma == ChromaRows::FullStride ? r * size_t(stride)
                                                                   : (r * size_t(stride)) / 2;
            std::memcpy(packed.get() + layout.crOffset + dest, pV + source, layout.chromaRowBytes);
            std::memcpy(packed.get() + layout.cbOffset + dest, pU + source, layout.chromaRowBytes);
        }
    } else {
        // Without chroma the picture is written grey rather than from unset memory.
        std::memset(packed.get() + layout.crOffset, 128, layout.totalBytes - layout.crOffset);
    }

    tavlo::WriteBmpFile(path, packed.get(), width, height);
    return 1;
}

} // namespace

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ConvertToBmpFile(uint8_t* pY, int32_t nSize, int32_t nWidth,
                                                          int32_t nHeight, uint8_t* pV, uint8_t* pU,
                                                          const char* sFileName)
{
    return PackAndWrite(pY, nSize, nWidth, nHeight, ChromaRows::HalfStride, pV, pU, sFileName);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ConvertToBmpFileEx(uint8_t* pY, int32_t nSize, int32_t nWidth,
                                                            int32_t nHeight, int32_t nType, uint8_t* pV,
                                                            uint8_t* pU, const char* sFileName)
{
    const ChromaRows chroma = nType == 0   ? ChromaRows::HalfStride
                              : nType == 1 ? ChromaRows::FullStride
                                           : ChromaRows::None;
    return PackAndWrite(pY, nSize, nWidth, nHeight, chroma, pV, pU, sFileName);
}
