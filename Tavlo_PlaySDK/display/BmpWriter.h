#pragma once
// 24-bit bottom-up BMP snapshots from packed planar 4:2:0 pictures.

#include <cstddef>
#include <cstdint>

namespace tavlo {

// Packed picture of width w and height h: luma w x h, then Cr, then Cb, each chroma
// plane (w / 2) x (h / 2) with rows of w / 2 bytes. For even sizes the Cb plane
// starts at 5 x w x h / 4.
struct PackedLayout {
    size_t lumaBytes;
    size_t chromaRowBytes;
    size_t chromaRows;
    size_t crOffset;
    size_t cbOffset;
    size_t totalBytes;
};
PackedLayout PackedLayoutFor(int32_t width, int32_t height);

// Converts the packed picture and writes it to path in one pass, replacing what an
// existing file held. 0 when the whole file was written; -1 for a null path or
// picture, a size below 2 x 2 or too large for a BMP, an allocation failure, a file
// that cannot be created, or a write that fails (a full disk, say). A failed write
// removes the file when this call created it, and leaves any other thing at path.
// Odd sizes: the last column or row shares the chroma of the column or row before it.
int32_t WriteBmpFile(const char* path, const uint8_t* picture, int32_t width, int32_t height);

} // namespace tavlo
