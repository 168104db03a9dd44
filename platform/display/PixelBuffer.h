#pragma once
// Zeroed pixel memory whose first byte is 64-byte aligned, as the scaler prefers.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavlo::platform::ddraw {

class PixelBuffer {
public:
    // Grows to at least bytes; the contents are zero after a growth.
    void Resize(size_t bytes);
    uint8_t* Data() const { return m_data; }

private:
    std::unique_ptr<uint8_t[]> m_storage;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

} // namespace tavlo::platform::ddraw
