#pragma once
// The file each fuzz input is written to, for the parts that read recordings through
// a file handle; removed when the fuzzer exits.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavlo::fuzz {

struct Scratch {
    std::string path = "/tmp/tavlo-fuzz-rec-XXXXXX";
    Scratch()
    {
        const int fd = ::mkstemp(path.data());
        if (fd >= 0)
            ::close(fd);
    }
    ~Scratch() { ::unlink(path.c_str()); }
};

inline const std::string& ScratchPath()
{
    static const Scratch scratch;
    return scratch.path;
}

// Short inputs are padded with zero bytes to minSize.
inline bool WriteScratch(const uint8_t* data, size_t size, size_t minSize = 0)
{
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() < minSize)
        bytes.resize(minSize, 0);
    std::ofstream out(ScratchPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

} // namespace tavlo::fuzz
