// Pictures laid out as an output buffer, and matching of captured log lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace haze_test {

// A picture whose planes lie back to back as the libraries write them.
struct Picture {
    // Luma and chroma sizes are in samples and strides in bytes, one byte to a sample. A stride
    // wider than its plane leaves padding at the end of each row.
    int width = 0;
    int height = 0;
    int yStride = 0;
    int uvStride = 0;
    std::vector<uint8_t> bytes;

    // Sizes the buffer from the strides, not the width, and gives each chroma plane height / 2
    // rows, rounded down. Height 4 with strides 8 and 4 gives 32 + 2 * 2 * 4 = 48 bytes.
    Picture(int w, int h, int ys, int uvs, uint8_t fill = 0)
        : width(w), height(h), yStride(ys), uvStride(uvs),
          bytes(size_t(ys) * h + 2 * size_t(h / 2) * uvs, fill)
    {
    }
    Picture(int w, int h) : Picture(w, h, w, w / 2) {}

    size_t uOffset() const { return size_t(yStride) * height; }
    // With height 4 and strides 8 and 4, U starts at 32 and V at 32 + 2 * 4 = 40.
    size_t vOffset() const { return uOffset() + size_t(height / 2) * uvStride; }
    uint8_t* data() { return bytes.data(); }
    uint8_t* y() { return bytes.data(); }
    uint8_t* u() { return bytes.data() + uOffset(); }
    uint8_t* v() { return bytes.data() + vOffset(); }
    // No bounds check: a column from the width up to the stride reaches padding, and one past that
    // runs into the next row.
    uint8_t& Y(int row, int col) { return y()[size_t(row) * yStride + col]; }
    uint8_t& U(int row, int col) { return u()[size_t(row) * uvStride + col]; }
    uint8_t& V(int row, int col) { return v()[size_t(row) * uvStride + col]; }

    // Writes the visible samples only, so padding keeps the constructor's fill value and a test
    // can tell whether something wrote there.
    void FillFlat(uint8_t luma, uint8_t cb, uint8_t cr)
    {
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                Y(r, c) = luma;
        for (int r = 0; r < height / 2; ++r)
            for (int c = 0; c < width / 2; ++c) {
                U(r, c) = cb;
                V(r, c) = cr;
            }
    }

    // A deterministic busy picture: every sample from a fixed pseudo-random run.
    void FillNoise(uint32_t seed)
    {
        // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on every
        // platform. The + 1 starts seed 0 at 1.
        uint32_t s = seed * 2654435761u + 1;
        // Runs over the whole buffer, stride padding included.
        for (auto& b : bytes) {
            s = s * 1664525u + 1013904223u;
            // Takes the top byte because the low bits of such a generator repeat after short
            // periods.
            b = uint8_t(s >> 24);
        }
    }
};

// A newline ends a line rather than separating two: "a\nb\n" gives two lines, "a\n\n" gives "a"
// and an empty one, and empty text gives none.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Patterns of the three line formats: file is the source file's base name.
inline std::string PlainLine(const std::string& file, const std::string& func)
{
    // The directory is optional and the file's dots are escaped, but func goes in as regex text.
    // The pattern stops after a space, so the caller appends the rest of the line.
    return "\\[dehaze: (.*/)?" + std::regex_replace(file, std::regex("\\."), "\\.") + ": " +
           func + "\\] [0-9]+ entered ";
}
inline std::string WarnLine(const std::string& file, const std::string& func)
{
    return "WARN\\.\\[dehaze: (.*/)?" + std::regex_replace(file, std::regex("\\."), "\\.") +
           "::" + func + " : [0-9]+\\] ";
}
inline std::string InfoLine(const std::string& file, const std::string& func)
{
    return "INFO\\.\\[dehaze: (.*/)?" + std::regex_replace(file, std::regex("\\."), "\\.") +
           "::" + func + ": [0-9]+\\] ";
}
// A detail line, matched literally.
inline std::string Detail(const std::string& text)
{
    // In the replacement, $& stands for the matched character, so "a[1]" becomes "a\[1\]".
    return std::regex_replace(text, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&");
}

// Runs op with standard output captured and returns what it printed.
template <class Op>
std::string Captured(Op&& op)
{
    // Text still buffered from before must go out now, or it would land in the captured output.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    op();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

inline void ExpectLines(const std::string& output, const std::vector<std::string>& patterns)
{
    const auto lines = Lines(output);
    // Guards patterns[i] below. A failed ASSERT returns from this helper only, and the calling
    // test goes on.
    ASSERT_EQ(lines.size(), patterns.size()) << output;
    // Lines drops the difference between an ended and an unended last line, so the final newline
    // is checked here.
    ASSERT_TRUE(output.empty() || output.back() == '\n') << output;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i])))
            << "line " << i << ": '" << lines[i] << "'\n pattern: " << patterns[i];
}

} // namespace haze_test
