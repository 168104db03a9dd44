// Writes the seed pictures of fuzz_haze_remove into the folder given.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Lays out the eight bytes the fuzz target reads first, then the samples. Words go low byte first,
// and the extras are signed offsets from width and width / 2, so -1 is stored as 0xFF and read
// back as -1.
void Write(const std::string& dir, const char* name, uint8_t flags, int w, int h, int ysExtra,
           int uvExtra, int level, size_t pixels)
{
    std::vector<uint8_t> b = {flags,         uint8_t(w),       uint8_t(w >> 8),
                              uint8_t(h),    uint8_t(h >> 8),  uint8_t(int8_t(ysExtra)),
                              uint8_t(int8_t(uvExtra)), uint8_t(int8_t(level))};
    // A hazy gradient with a little colour.
    for (size_t i = 0; i < pixels; ++i)
        b.push_back(uint8_t(140 + (i * 3) % 90));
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
    // The target repeats the bytes when a picture needs more: odd_padded has strides 112 and 55
    // and fills 12804 bytes from 2048, while tiny needs exactly its 6.
    Write(dir, "cif", 0,  352, 288, 0, 0, 1, 4096);
    Write(dir, "odd_padded", 0, 101, 77, 11, 5, 2, 2048);
    Write(dir, "tiny", 0, 2, 2, 0, 0, 0, 6);
    Write(dir, "short_stride", 0, 64, 32, -1, 0, 1, 512);
    return 0;
}
