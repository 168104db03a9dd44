#pragma once
// Reads back a BMP file written by the snapshot code.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct BmpFile {
    std::vector<uint8_t> bytes;

    static BmpFile Load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return BmpFile{std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})};
    }
    uint32_t U32(size_t at) const
    {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
    uint16_t U16(size_t at) const { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
    int32_t Width() const { return int32_t(U32(18)); }
    int32_t Height() const { return int32_t(U32(22)); }
    size_t RowBytes() const { return ((24 * size_t(Width()) + 31) / 32) * 4; }
    // Pixel (x, y) of the picture, y counted from the top; {red, green, blue}.
    std::vector<int> Rgb(int32_t x, int32_t y) const
    {
        const size_t at = 54 + size_t(Height() - 1 - y) * RowBytes() + size_t(x) * 3;
        return {bytes[at + 2], bytes[at + 1], bytes[at]};
    }
};
