#pragma once
// The picture that the decoder wrapper last handed out from its decoder
// instance, and the player's own copy of it for when that instance is replaced.
//
// The caller keeps the last picture (and repaints it while paused). When a failed
// frame makes the wrapper destroy the instance, that picture would describe
// released memory; Detach moves it onto a copy first. Only that moment copies: a
// picture is never copied per frame.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/PictureView.h"

namespace tavlo {

class VideoKeptPicture {
public:
    // The picture just handed out from the instance, and whether it passed the
    // wrapper's checks.
    void Remember(const PictureView& pic, bool good);

    // The instance is about to be destroyed. When the caller's picture still
    // points into its memory, a good picture is copied and the caller's picture
    // describes the copy (same sizes and layout); a refused one is dropped (planes
    // null). A picture that points anywhere else is left alone.
    void Detach(PictureView& kept);

    // The instance is gone and the caller keeps nothing of it.
    void Forget();

private:
    bool Matches(const PictureView& kept) const;
    bool CopyInto(PictureView& kept);

    bool m_bHeld = false;
    bool m_bGood = false;
    PictureView m_Picture;
    std::unique_ptr<uint8_t[]> m_pCopy;
    size_t m_nCopySize = 0;
};

} // namespace tavlo
