// Writes the seed inputs of fuzz_videostab into the folder given: a header
// (flags, width, height, stride paddings, level, pictures, motion) and the
// bytes the pictures are made of.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void Write(const std::string& dir, const char* name, uint8_t flags, int w, int h, int ysExtra,
           int uvExtra, int level, int pictures, int motion, size_t bytes)
{
    std::vector<uint8_t> b = {flags,
                              uint8_t(w),
                              uint8_t(w >> 8),
                              uint8_t(h),
                              uint8_t(h >> 8),
                              uint8_t(int8_t(ysExtra)),
                              uint8_t(int8_t(uvExtra)),
                              uint8_t(int8_t(level)),
                              uint8_t(pictures - 1),
                              uint8_t(int8_t(motion))};
    // Bright blocks on a mid grey: corners for the tracker.
    for (size_t i = 0; i < bytes; ++i)
        b.push_back(uint8_t(((i / 5) % 3 == 0 ? 200 : 70) + (i * 13) % 11));
    const std::string path = dir + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    const std::string dir = argv[1];
    Write(dir, "fresh_sequence", 0x80, 96, 72, 0, 0, 2, 8, 3, 4096);
    Write(dir, "odd_padded", 0x00, 101, 77, 11, 5, 0, 8, -7, 2048);
    Write(dir, "tiny", 0x80, 2, 2, 0, 0, 4, 8, 1, 6);
    Write(dir, "one_column", 0x00, 1, 16, 0, 0, 1, 2, 0, 64);
    Write(dir, "short_stride", 0x00, 64, 32, -1, 0, 3, 2, 0, 512);
    Write(dir, "zero_height", 0x80, 64, 0, 0, 0, 2, 2, 0, 64);
    Write(dir, "decimated", 0x70, 704 % 1400, 576 % 800, 0, 0, 0, 3, 5, 8192);
    Write(dir, "half_size", 0xF0, 1280, 720, 0, 0, 1, 2, 9, 8192);
    return 0;
}
