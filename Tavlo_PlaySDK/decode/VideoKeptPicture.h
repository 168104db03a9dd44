#pragma once
// The picture that the decoder wrapper last handed out from its decoder
// instance, and the player's own copy of it for when that instance is replaced.
//
// The caller keeps the seven values of the last picture (and repaints them while
// paused). When a failed frame makes the wrapper destroy the instance, those
// values would describe released memory; Detach moves them onto a copy first.
// Only that moment copies: a picture is never copied per frame.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavlo {

// The seven values of a decoded picture.
struct VideoPicture {
    uint8_t* pY = nullptr;
    uint8_t* pU = nullptr;
    uint8_t* pV = nullptr;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nStride = 0;
    int32_t nOutputType = 0;
};

// The caller's seven places of a decoded picture.
struct VideoPictureRefs {
    uint8_t*& pY;
    uint8_t*& pU;
    uint8_t*& pV;
    int32_t& nWidth;
    int32_t& nHeight;
    int32_t& nStride;
    int32_t& nOutputType;

    void Set(const VideoPicture& p) const
    {
        pY = p.pY;
        pU = p.pU;
        pV = p.pV;
        nWidth = p.nWidth;
        nHeight = p.nHeight;
        nStride = p.nStride;
        nOutputType = p.nOutputType;
    }
};

class VideoKeptPicture {
public:
    // The values just handed out from the instance, and whether they passed the
    // wrapper's checks.
    void Remember(const VideoPicture& pic, bool good);

    // The instance is about to be destroyed. When the caller's places still
    // point into its picture, a good picture is copied and the places describe
    // the copy (same sizes and layout); a refused one is dropped (planes null).
    // Places that point anywhere else are left alone.
    void Detach(const VideoPictureRefs& pic);

    // The instance is gone and the caller keeps nothing of it.
    void Forget();

private:
    bool Matches(const VideoPictureRefs& pic) const;
    bool CopyInto(const VideoPictureRefs& pic);

    bool m_bHeld = false;
    bool m_bGood = false;
    VideoPicture m_Picture;
    std::unique_ptr<uint8_t[]> m_pCopy;
    size_t m_nCopySize = 0;
};

} // namespace tavlo
