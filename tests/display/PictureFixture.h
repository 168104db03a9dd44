#pragma once
// Test pictures: an I420 picture of n x n cells of known colours, its BT.601 reference
// colours, and reading a memory window back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "TavloPlatform.h"

namespace tavlo::test {

struct Yuv {
    uint8_t y, u, v;
};

// Colours well inside the RGB cube, so no channel clips; any two differ by 20 or more
// in some channel.
inline Yuv CellColour(int32_t k, int32_t shift = 0)
{
    k = (k + shift) % 16;
    return Yuv{uint8_t(80 + (k * 37) % 100), uint8_t(104 + (k * 13) % 49),
               uint8_t(104 + (k * 29) % 49)};
}

// 0x00RRGGBB of a limited-range BT.601 colour.
inline uint32_t Bt601(Yuv c)
{
    const double y = 1.164 * (c.y - 16);
    auto channel = [](double x) { return uint32_t(std::lround(std::clamp(x, 0.0, 255.0))); };
    const uint32_t r = channel(y + 1.596 * (c.v - 128));
    const uint32_t g = channel(y - 0.391 * (c.u - 128) - 0.813 * (c.v - 128));
    const uint32_t b = channel(y + 2.018 * (c.u - 128));
    return r << 16 | g << 8 | b;
}

inline int32_t ChannelDistance(uint32_t a, uint32_t b)
{
    int32_t worst = 0;
    for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)));
    return worst + ((a >> 24) != (b >> 24) ? 256 : 0);
}

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t cells = 0;
    int32_t shift = 0;
    std::vector<uint8_t> y, u, v;

    Yuv Cell(int32_t row, int32_t col) const { return CellColour(row * cells + col, shift); }
    int32_t CellWidth() const { return width / cells; }
    int32_t CellHeight() const { return height / cells; }
};

// width and height divisible by 2 x cells; the luma stride has some padding.
inline Picture MakeGrid(int32_t width, int32_t height, int32_t cells, int32_t shift = 0)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.stride = width + 32;
    p.cells = cells;
    p.shift = shift;
    p.y.assign(size_t(p.stride) * size_t(height), 0);
    p.u.assign(size_t(p.stride / 2) * size_t(height / 2), 0);
    p.v.assign(p.u.size(), 0);
    for (int32_t row = 0; row < height; ++row)
        for (int32_t col = 0; col < width; ++col) {
            const Yuv c = p.Cell(row / p.CellHeight(), col / p.CellWidth());
            p.y[size_t(row) * size_t(p.stride) + size_t(col)] = c.y;
            if (row % 2 == 0 && col % 2 == 0) {
                const size_t at = size_t(row / 2) * size_t(p.stride / 2) + size_t(col / 2);
                p.u[at] = c.u;
                p.v[at] = c.v;
            }
        }
    return p;
}

// A window's pixels, row by row.
struct Pixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> data;
    uint32_t At(int32_t x, int32_t y) const { return data[size_t(y) * size_t(width) + size_t(x)]; }
};

inline Pixels ReadMemoryWindow(TAVLO_HWND window)
{
    TavloRect r{};
    Pixels p;
    if (!TavloPlatform_GetWindowRect(window, &r))
        return p;
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    p.data.assign(size_t(p.width) * size_t(p.height), 0xDEADBEEF);
    TavloPlatform_ReadMemoryWindowPixels(window, p.data.data(), p.width * 4);
    return p;
}

// Checks that the window shows the source rectangle (pixels of the picture) stretched
// over the whole window: the centre of every cell part inside it, and the corners.
inline void ExpectShows(const Pixels& shown, const Picture& pic, TavloRect source)
{
    ASSERT_GT(shown.width, 0);
    const double sx = double(shown.width) / (source.right - source.left);
    const double sy = double(shown.height) / (source.bottom - source.top);
    for (int32_t row = 0; row < pic.cells; ++row)
        for (int32_t col = 0; col < pic.cells; ++col) {
            const int32_t left = std::max(col * pic.CellWidth(), source.left);
            const int32_t right = std::min((col + 1) * pic.CellWidth(), source.right);
            const int32_t top = std::max(row * pic.CellHeight(), source.top);
            const int32_t bottom = std::min((row + 1) * pic.CellHeight(), source.bottom);
            if (right - left < 8 || bottom - top < 8)
                continue;
            const auto x = int32_t(((left + right) / 2.0 - source.left) * sx);
            const auto y = int32_t(((top + bottom) / 2.0 - source.top) * sy);
            const uint32_t want = Bt601(pic.Cell(row, col));
            EXPECT_LE(ChannelDistance(shown.At(x, y), want), 2)
                << "cell " << row << "," << col << " at " << x << "," << y << ": " << std::hex
                << shown.At(x, y) << " want " << want;
        }
    auto cellAt = [&](int32_t px, int32_t py) {
        return Bt601(pic.Cell(py / pic.CellHeight(), px / pic.CellWidth()));
    };
    EXPECT_LE(ChannelDistance(shown.At(0, 0), cellAt(source.left, source.top)), 2);
    EXPECT_LE(ChannelDistance(shown.At(shown.width - 1, shown.height - 1),
                              cellAt(source.right - 1, source.bottom - 1)),
              2);
}

} // namespace tavlo::test
