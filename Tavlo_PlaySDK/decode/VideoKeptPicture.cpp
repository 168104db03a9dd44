/*
 * Keeps a caller's picture usable when the memory behind it is about to go. Remember notes the
 * planes last handed out, and Detach compares the caller's planes with them and moves a match onto
 * a copy owned here. Detach reads the old planes, so it has to run before they are released.
 */
#include "decode/VideoKeptPicture.h"

#include <cstring>
#include <new>

namespace tavlo {

void VideoKeptPicture::Remember(const PictureView& pic, bool good)
{
    m_bHeld = true;
    m_bGood = good;
    m_Picture = pic;
}

void VideoKeptPicture::Forget()
{
    m_bHeld = false;
}

bool VideoKeptPicture::Matches(const PictureView& kept) const
{
    const PictureView& p = m_Picture;
    // One shared plane is enough, since even a single pointer left behind would dangle.
    return m_bHeld && (kept.pY == p.pY || kept.pU == p.pU || kept.pV == p.pV);
}

// Copies the remembered picture in its own layout (same stride, chroma rows as
// the output type says), only the bytes each row describes, and points the
// caller's picture at the copy.
bool VideoKeptPicture::CopyInto(PictureView& kept)
{
    const PictureView& p = m_Picture;
    const size_t width = static_cast<size_t>(p.nWidth);
    const size_t height = static_cast<size_t>(p.nHeight);
    const size_t stride = static_cast<size_t>(p.nStride);
    if (p.nStride <= 0)
        return false;
    const size_t chromaStride = static_cast<size_t>(p.ChromaStride());
    const size_t chromaWidth = (width + 1) / 2;
    const size_t chromaHeight = (height + 1) / 2;
    // Width 5, stride 5, half-stride chroma: rows lie 2 bytes apart but need 3, so no copy is
    // made.
    if (stride < width || chromaStride < chromaWidth)
        return false;
    const size_t ySize = stride * height;
    const size_t cSize = chromaStride * chromaHeight;
    const size_t size = ySize + 2 * cSize;
    // The buffer only grows; a smaller picture reuses it. After a failed allocation the size is 0,
    // so the next call tries again.
    if (size > m_nCopySize) {
        m_pCopy.reset(new (std::nothrow) uint8_t[size]());
        m_nCopySize = m_pCopy ? size : 0;
        if (!m_pCopy)
            return false;
    }
    PictureView copy = p;
    copy.pY = m_pCopy.get();
    copy.pU = copy.pY + ySize;
    copy.pV = copy.pU + cSize;
    for (size_t r = 0; r < height; ++r)
        std::memcpy(copy.pY + r * stride, p.pY + r * stride, width);
    for (size_t r = 0; r < chromaHeight; ++r) {
        std::memcpy(copy.pU + r * chromaStride, p.pU + r * chromaStride, chromaWidth);
        std::memcpy(copy.pV + r * chromaStride, p.pV + r * chromaStride, chromaWidth);
    }
    kept = copy;
    return true;
}

void VideoKeptPicture::Detach(PictureView& kept)
{
    // A picture that failed the checks is never copied, as its sizes and planes cannot be relied
    // on; a failed copy also ends in null planes.
    if (Matches(kept) && !(m_bGood && CopyInto(kept))) {
        kept.pY = nullptr;
        kept.pU = nullptr;
        kept.pV = nullptr;
    }
    Forget();
}

} // namespace tavlo
