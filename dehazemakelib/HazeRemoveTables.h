// The defog library's constant tables: YCbCr-to-RGB factors in steps of 1/256
// (full-range BT.601) and the clamp to 0..255.
#pragma once

#include <array>
#include <cstdint>

namespace mivo_haze_remove {

namespace detail {
// (x * (i - 128)) >> 8, the shift rounding towards minus infinity.
constexpr std::array<int, 256> ChromaFactorTable(int x)
{
    std::array<int, 256> t{};
    for (int i = 0; i < 256; ++i) {
        const int p = x * (i - 128);
        t[i] = p >= 0 ? p / 256 : -((-p + 255) / 256);
    }
    return t;
}

constexpr std::array<uint8_t, 1024> ClipTable()
{
    std::array<uint8_t, 1024> t{};
    for (int i = 0; i < 1024; ++i) {
        const int v = i - 384;
        t[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return t;
}
} // namespace detail

inline constexpr std::array<int, 256> vToR = detail::ChromaFactorTable(359);
inline constexpr std::array<int, 256> vToG = detail::ChromaFactorTable(183);
inline constexpr std::array<int, 256> uToG = detail::ChromaFactorTable(88);
inline constexpr std::array<int, 256> uToB = detail::ChromaFactorTable(454);

// clip(x) = clipTable[x + 384] for x from -384 to 639.
inline constexpr std::array<uint8_t, 1024> clipTable = detail::ClipTable();
inline constexpr int kClipOffset = 384;

} // namespace mivo_haze_remove
