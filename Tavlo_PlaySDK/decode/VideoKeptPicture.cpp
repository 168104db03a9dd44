#include "decode/VideoKeptPicture.h"

#include <cstring>
#include <new>

namespace tavlo {

void VideoKeptPicture::Remember(const VideoPictureRefs& pic, bool good)
{
    m_bHeld = true;
    m_bGood = good;
    m_pY = pic.pY;
    m_pU = pic.pU;
    m_pV = pic.pV;
    m_nWidth = pic.nWidth;
    m_nHeight = pic.nHeight;
    m_nStride = pic.nStride;
    m_nOutputType = pic.nOutputType;
}

void VideoKeptPicture::Forget()
{
    m_bHeld = false;
}

bool VideoKeptPicture::Matches(const VideoPictureRefs& pic) const
{
    return m_bHeld && (pic.pY == m_pY || pic.pU == m_pU || pic.pV == m_pV);
}

// Copies the remembered picture in its own layout (same stride, chroma rows as
// the output type says), only the bytes each row describes, and points the
// places at the copy.
bool VideoKeptPicture::CopyInto(const VideoPictureRefs& pic)
{
    const size_t width = static_cast<size_t>(m_nWidth);
    const size_t height = static_cast<size_t>(m_nHeight);
    const size_t stride = static_cast<size_t>(m_nStride);
    const size_t chromaStride = m_nOutputType == 1 ? stride : stride / 2;
    const size_t chromaWidth = (width + 1) / 2;
    const size_t chromaHeight = (height + 1) / 2;
    if (m_nStride <= 0 || stride < width || chromaStride < chromaWidth)
        return false;
    const size_t ySize = stride * height;
    const size_t cSize = chromaStride * chromaHeight;
    const size_t size = ySize + 2 * cSize;
    if (size > m_nCopySize) {
        m_pCopy.reset(new (std::nothrow) uint8_t[size]());
        m_nCopySize = m_pCopy ? size : 0;
        if (!m_pCopy)
            return false;
    }
    uint8_t* y = m_pCopy.get();
    uint8_t* u = y + ySize;
    uint8_t* v = u + cSize;
    for (size_t r = 0; r < height; ++r)
        std::memcpy(y + r * stride, m_pY + r * stride, width);
    for (size_t r = 0; r < chromaHeight; ++r) {
        std::memcpy(u + r * chromaStride, m_pU + r * chromaStride, chromaWidth);
        std::memcpy(v + r * chromaStride, m_pV + r * chromaStride, chromaWidth);
    }
    pic.pY = y;
    pic.pU = u;
    pic.pV = v;
    pic.nWidth = m_nWidth;
    pic.nHeight = m_nHeight;
    pic.nStride = m_nStride;
    pic.nOutputType = m_nOutputType;
    return true;
}

void VideoKeptPicture::Detach(const VideoPictureRefs& pic)
{
    if (Matches(pic) && !(m_bGood && CopyInto(pic))) {
        pic.pY = nullptr;
        pic.pU = nullptr;
        pic.pV = nullptr;
    }
    Forget();
}

} // namespace tavlo
