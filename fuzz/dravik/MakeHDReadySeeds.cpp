// Writes the seed pictures of fuzz_hdready into the folder given.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The leading 0 is the flags byte: no plane is passed as null and sizes stay in the target's small
// range. Samples run from 40 to 176, in bars five samples wide.
void Write(const std::string& dir, const char* name, int w, int h, int ysExtra, int uvExtra,
           int level, size_t pixels)
{
    std::vector<uint8_t> b = {0,           uint8_t(w),      uint8_t(w >> 8),
                              uint8_t(h),  uint8_t(h >> 8), uint8_t(int8_t(ysExtra)),
                              uint8_t(int8_t(uvExtra)), uint8_t(int8_t(level))};
    // Bars with hard edges over a gradient, and mild colour.
    for (size_t i = 0; i < pixels; ++i)
        b.push_back(uint8_t(40 + (i / 5 % 3) * 60 + i % 17));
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
    // Levels 0, 3 and 1 reach grades 5, 7 and 2 in the target's model. The last seed has a luma
    // stride of 63 for a width of 64, so the target expects a refusal and an untouched output.
    Write(dir, "cif", 352, 288, 0, 0, 0, 4096);
    Write(dir, "odd_padded", 101, 77, 11, 5, 3, 2048);
    Write(dir, "smallest", 4, 5, 0, 0, 1, 64);
    Write(dir, "too_short", 16, 4, 0, 0, 0, 128);
    Write(dir, "short_stride", 64, 32, -1, 0, 1, 512);
    return 0;
}
