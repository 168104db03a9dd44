/*
 * Moves to a larger zeroed block only when more bytes are asked for, so a smaller request keeps
 * the old address and contents.
 */
#include "platform/display/PixelBuffer.h"

namespace tavlo::platform::ddraw {

namespace {

constexpr size_t kAlign = 64;

} // namespace

void PixelBuffer::Resize(size_t bytes)
{
    if (bytes <= m_size)
        return;
    m_storage = std::make_unique<uint8_t[]>(bytes + kAlign);
    const auto address = reinterpret_cast<uintptr_t>(m_storage.get());
    // The spare kAlign bytes leave room for this step: an address 16 past a boundary moves up 48,
    // an aligned one moves 0.
    m_data = m_storage.get() + (kAlign - address % kAlign) % kAlign;
    m_size = bytes;
}

} // namespace tavlo::platform::ddraw
