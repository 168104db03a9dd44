// A plain model of the HD enhancement of one picture, pixel by pixel, for
// checking the library against: its tables are worked out in integer
// arithmetic where that is exact, and in-place processing is modelled by
// marking every sample once it has been rewritten.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace hd_model {

// A picture laid out as the libraries' output buffer: Y, then U, then V, each
// plane with its own stride.
struct Layout {
    int width = 0;
    int height = 0;
    int yStride = 0;
    int uvStride = 0;

    size_t YAt(int row, int col) const { return size_t(row) * yStride + col; }
    size_t UAt(int row, int col) const
    {
        return size_t(yStride) * height + size_t(row) * uvStride + col;
    }
    size_t VAt(int row, int col) const { return UAt(row, col) + size_t(height / 2) * uvStride; }
    size_t Bytes() const { return size_t(yStride) * height + 2 * size_t(height / 2) * uvStride; }
};

inline int Clamp(int x)
{
    return x < 0 ? 0 : x > 255 ? 255 : x;
}

// Weight tables of the unsharp mask: round(i x weight) with the weight in
// single precision.
inline int Weighted(int i, float weight)
{
    return int(std::floor(i * double(weight) + 0.5));
}
inline int CenterWeight(int y) { return Weighted(y, 0.2063f); }
inline int EdgeWeight(int sum) { return Weighted(sum, 0.123f); }
inline int DiagWeight(int sum) { return Weighted(sum, 0.0754f); }

// i + (i - 128) g / 32 and j + g (j - m) / 22, truncated towards zero, clamped.
inline int Gain(int grade, int i)
{
    return Clamp((32 * i + (i - 128) * grade) / 32);
}
inline int Contrast(int grade, int m, int j)
{
    return Clamp((22 * j + grade * (j - m)) / 22);
}

// The mean of the 105 samples: five rounds of ten samples on one row and
// eleven on the next sampled row.
inline int Mean(const Layout& l, const std::vector<uint8_t>& in)
{
    const int a = l.height / 10;
    int sum = 0;
    for (int n = 0; n < 5; ++n) {
        const int tenRow = n * (a + 1);
        const int elevenRow = a + n * (a + 1);
        for (int k = 0; k < 10; ++k)
            sum += in[l.YAt(tenRow, k * (l.width / 10))];
        for (int k = 0; k <= 10; ++k)
            sum += in[l.YAt(elevenRow, k * (l.width / 11))];
    }
    return sum / 105;
}

// Enhances the picture in `in` at grade into `out`, which holds the output
// buffer's previous contents. In place, `out` starts as a copy of `in` and
// every neighbour that has already been rewritten is read as rewritten.
inline void Enhance(const Layout& l, const std::vector<uint8_t>& in, int grade, bool inPlace,
                    std::vector<uint8_t>& out)
{
    const int w = l.width;
    const int h = l.height;
    auto copyLumaRow = [&](int row) {
        for (int c = 0; c < l.yStride; ++c)
            out[l.YAt(row, c)] = in[l.YAt(row, c)];
    };
    auto copyChromaRow = [&](int row) {
        for (int c = 0; c < l.uvStride; ++c) {
            out[l.UAt(row, c)] = in[l.UAt(row, c)];
            out[l.VAt(row, c)] = in[l.VAt(row, c)];
        }
    };

    if (w < 2 || h < 5) { // too small: the picture is copied as it is
        for (int r = 0; r < h; ++r)
            copyLumaRow(r);
        for (int r = 0; r < h / 2; ++r)
            copyChromaRow(r);
        return;
    }

    const int m = Mean(l, in);
    copyLumaRow(0);
    copyLumaRow(h - 1);
    copyChromaRow(0);
    copyChromaRow(h / 2 - 1);

    std::vector<bool> rewritten(size_t(l.yStride) * h, false);
    auto sample = [&](int row, int col) -> int {
        const size_t at = l.YAt(row, col);
        return inPlace && rewritten[at] ? out[at] : in[at];
    };
    auto enhanced = [&](int row, int col) {
        const int edge = sample(row, col - 1) + sample(row, col + 1) + sample(row - 1, col) +
                         sample(row + 1, col);
        const int diag = sample(row - 1, col - 1) + sample(row - 1, col + 1) +
                         sample(row + 1, col - 1) + sample(row + 1, col + 1);
        const int y = sample(row, col);
        const int s = Clamp(2 * y - CenterWeight(y) - EdgeWeight(edge) - DiagWeight(diag));
        return Contrast(grade, m, s);
    };

    const int pairs = (h - 2) / 2;
    const int blocks = (w - 2) / 2;
    for (int p = 0; p < pairs; ++p) {
        const int top = 2 * p + 1;
        for (int row : {top, top + 1}) {
            out[l.YAt(row, 0)] = in[l.YAt(row, 0)];
        }
        for (int q = 0; q < blocks; ++q) {
            const int rows[4] = {top, top, top + 1, top + 1};
            const int cols[4] = {2 * q + 1, 2 * q + 2, 2 * q + 1, 2 * q + 2};
            int results[4];
            for (int i = 0; i < 4; ++i)
                results[i] = enhanced(rows[i], cols[i]);
            for (int i = 0; i < 4; ++i) {
                out[l.YAt(rows[i], cols[i])] = uint8_t(results[i]);
                rewritten[l.YAt(rows[i], cols[i])] = true;
            }
            out[l.UAt(p, q)] = uint8_t(Gain(grade, in[l.UAt(p, q)]));
            out[l.VAt(p, q)] = uint8_t(Gain(grade, in[l.VAt(p, q)]));
        }
        // Columns beyond the blocks: 2 x blocks + 1 and, for an odd width, w - 1.
        for (int row : {top, top + 1})
            for (int c = 2 * blocks + 1; c < w; ++c)
                out[l.YAt(row, c)] = in[l.YAt(row, c)];
        out[l.UAt(p, blocks)] = in[l.UAt(p, blocks)];
        out[l.VAt(p, blocks)] = in[l.VAt(p, blocks)];
    }
    if (h % 2) // the row between the last pair and the last row
        copyLumaRow(h - 2);
}

} // namespace hd_model
