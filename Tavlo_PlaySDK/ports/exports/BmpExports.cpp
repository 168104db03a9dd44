// Snapshot exports: pack a decoded picture tightly and write it as a BMP file.

#include <cstring>
#include <memory>
#include <new>

#include "decode/PictureView.h"
#include "display/BmpWriter.h"
#include "Tavlo_PlaySDK.h"

namespace {

using tavlo::PackedLayout;
using tavlo::PictureView;

// Byte offset of chroma row r in the picture: half the luma stride per row for type
// 0 (the half taken of the whole row offset), a whole stride for type 1.
size_t ChromaRowOffset(const PictureView& picture, size_t r)
{
    const size_t rowOffset = r * size_t(picture.nStride);
    return picture.nOutputType == 1 ? rowOffset : rowOffset / 2;
}

int32_t PackAndWrite(const PictureView& picture, const char* path)
{
    // A stride below the width would read rows past the planes: refused, nothing written.
    if (picture.nWidth <= 0 || picture.nStride < picture.nWidth || !picture.pY)
        return 0;

    const PackedLayout layout = tavlo::PackedLayoutFor(picture.nWidth, picture.nHeight);
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[layout.totalBytes]);
    if (!packed)
        return 0;

    const size_t width = size_t(picture.nWidth);
    for (int32_t r = 0; r < picture.nHeight; ++r)
        std::memcpy(packed.get() + size_t(r) * width,
                    picture.pY + size_t(r) * size_t(picture.nStride), width);

    // Types other than 0 and 1 take the luma plane only.
    const bool chroma = picture.nOutputType == 0 || picture.nOutputType == 1;
    if (chroma && picture.pV && picture.pU) {
        for (size_t r = 0; r < layout.chromaRows; ++r) {
            const size_t dest = r * layout.chromaRowBytes;
            const size_t source = ChromaRowOffset(picture, r);
            std::memcpy(packed.get() + layout.crOffset + dest, picture.pV + source,
                        layout.chromaRowBytes);
            std::memcpy(packed.get() + layout.cbOffset + dest, picture.pU + source,
                        layout.chromaRowBytes);
        }
    } else {
        // Without chroma the picture is written grey rather than from unset memory.
        std::memset(packed.get() + layout.crOffset, 128, layout.totalBytes - layout.crOffset);
    }

    return tavlo::WriteBmpFile(path, packed.get(), picture.nWidth, picture.nHeight) == 0 ? 1 : 0;
}

// The picture as the exports are given it: the luma stride follows from the size the
// decoder reported (stride x h x 3 / 2).
int32_t Snapshot(uint8_t* pY, int32_t size, int32_t width, int32_t height, int32_t type,
                 uint8_t* pV, uint8_t* pU, const char* path)
{
    if (height <= 0)
        return 0;
    const int32_t stride = int32_t((int64_t(2) * (size / height)) / 3);
    return PackAndWrite(PictureView{pY, pU, pV, width, height, stride, type}, path);
}

} // namespace

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ConvertToBmpFile(uint8_t* pY, int32_t nSize, int32_t nWidth,
                                                          int32_t nHeight, uint8_t* pV, uint8_t* pU,
                                                          const char* sFileName)
{
    // The planes of a picture of output type 0: chroma rows half the luma stride apart.
    return Snapshot(pY, nSize, nWidth, nHeight, 0, pV, pU, sFileName);
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_ConvertToBmpFileEx(uint8_t* pY, int32_t nSize, int32_t nWidth,
                                                            int32_t nHeight, int32_t nType, uint8_t* pV,
                                                            uint8_t* pU, const char* sFileName)
{
    return Snapshot(pY, nSize, nWidth, nHeight, nType, pV, pU, sFileName);
}
