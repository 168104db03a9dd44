// Pictures, log capture and the HD library's log-line patterns for its tests.
// Pictures and capture come from the defog tests' support; only the tag of the
// lines differs.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "DravikModel.h"
#include "HazeTestSupport.h"

namespace hd_test {

using haze_test::Captured;
using haze_test::Detail;
using haze_test::ExpectLines;
using haze_test::Picture;

inline std::string EscapedFile(const std::string& file)
{
    return "(.*/)?" + std::regex_replace(file, std::regex("\\."), "\\.");
}
inline std::string PlainLine(const std::string& file, const std::string& func)
{
    return "\\[HDReady: " + EscapedFile(file) + ": " + func + "\\] [0-9]+ entered ";
}
inline std::string WarnLine(const std::string& file, const std::string& func)
{
    return "WARN\\.\\[HDReady: " + EscapedFile(file) + "::" + func + " : [0-9]+\\] ";
}

inline hd_model::Layout LayoutOf(const Picture& p)
{
    return {p.width, p.height, p.yStride, p.uvStride};
}

// The model's result for a picture: into a buffer that held `before`, or in
// place.
inline std::vector<uint8_t> ModelResult(const Picture& in, int grade, bool inPlace,
                                        const std::vector<uint8_t>& before)
{
    std::vector<uint8_t> out = inPlace ? in.bytes : before;
    hd_model::Enhance(LayoutOf(in), in.bytes, grade, inPlace, out);
    return out;
}

// A picture with smooth gradients, hard-edged bars and a little noise, so that
// the sharpened values mostly stay inside 0..255.
inline void FillScene(Picture& p, uint32_t seed)
{
    uint32_t s = seed * 2246822519u + 7;
    auto noise = [&] {
        s = s * 1664525u + 1013904223u;
        return int(s >> 28) - 8;
    };
    for (int r = 0; r < p.height; ++r)
        for (int c = 0; c < p.yStride; ++c) {
            const int bar = ((c / 7 + r / 5 + int(seed)) % 3) * 40;
            p.Y(r, c) = uint8_t(hd_model::Clamp(40 + bar + (c * 60) / (p.width + 1) + noise()));
        }
    for (int r = 0; r < p.height / 2; ++r)
        for (int c = 0; c < p.uvStride; ++c) {
            p.U(r, c) = uint8_t(hd_model::Clamp(128 + (c % 50) - 25 + noise()));
            p.V(r, c) = uint8_t(hd_model::Clamp(128 - (r % 60) + 30 + noise()));
        }
}

} // namespace hd_test
