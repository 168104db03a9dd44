/*
 * Keeps the frames in a fixed ring: index 0 is the slot at m_first, and removing frames only moves
 * m_first or m_size, so a slot keeps its content until a push overwrites it.
 */
#include "ports/play/HeldFrames.h"

#include <algorithm>

namespace tavlo {

void HeldFrames::Push(const HeldFrame& frame)
{
    if (m_size == kCapacity)
        DropOldest(1);
    m_frames[(m_first + m_size) % kCapacity] = frame;
    ++m_size;
}

std::optional<HeldFrame> HeldFrames::DropOldest(size_t count)
{
    count = std::min(count, m_size);
    if (count == 0)
        return std::nullopt;
    const HeldFrame newest = At(count - 1);
    m_first = (m_first + count) % kCapacity;
    m_size -= count;
    return newest;
}

std::optional<HeldFrame> HeldFrames::DropNewest()
{
    if (m_size == 0)
        return std::nullopt;
    --m_size;
    // The shortened size is now the index of the frame just removed.
    return At(m_size);
}

std::optional<HeldFrame> HeldFrames::GiveUpLeading()
{
    if (m_size < 2 || !At(0).keyPicture)
        return std::nullopt;
    const std::optional<HeldFrame> oldest = DropOldest(1);
    // DropOldest has moved m_first on to the next frame, which exists because at least two were
    // held.
    m_frames[m_first].keyPicture = true;
    return oldest;
}

HeldFrames::Settled HeldFrames::Settle(bool picture, int32_t held)
{
    const size_t waiting = held > 0 ? std::min(size_t(held), m_size) : 0;
    Settled settled;
    if (!picture) {
        settled.lost = DropOldest(m_size - waiting);
        return settled;
    }
    if (waiting == m_size)
        return settled; // a picture of a frame not noted here
    // With 5 frames noted and 2 waiting, at is 2: frames 0 and 1 are lost, and frame 2 owns the
    // picture.
    const size_t at = m_size - 1 - waiting;
    settled.lost = DropOldest(at);
    settled.picture = DropOldest(1);
    return settled;
}

} // namespace tavlo
