// DravikEnhancer: sharpens the luma of an I420 picture with a 3 x 3 unsharp
// mask, stretches it away from the picture's mean brightness and raises the
// colour saturation, all by one grade.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "HDReadyLib.h"

namespace mivo_HDReady {

class DravikEnhancer {
public:
    static constexpr size_t kLutBytes = 256 * 256;
    static constexpr int kMinGrade = 0;
    static constexpr int kMaxGrade = 10;
    static constexpr int kDefaultGrade = 5;

    DravikEnhancer() = default;
    DravikEnhancer(const DravikEnhancer&) = delete;
    DravikEnhancer& operator=(const DravikEnhancer&) = delete;

    EnhanceResult start();
    EnhanceResult stop();
    // Level 1 gives grade 2, level 3 grade 7, any other level grade 5.
    EnhanceResult setEnhanceGrade(int level);
    // Enhances one picture into out, laid out as Yuv420Buffer with the input's
    // strides. out may be the buffer that holds the input planes at those
    // offsets; blocks then read the rows and columns already rewritten.
    EnhanceResult dravikYuv420(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                               int height, int yStride, int uvStride, uint8_t* out);

    // The steps of a picture.
    EnhanceResult makeColorTable();
    EnhanceResult estimateMid(const Yuv420Frame* frame, int* mid);
    EnhanceResult contrastEnhancer(const Yuv420Frame* frame, uint8_t* out, int mid);

    // Whether the engine works on a picture of this size: estimateMid samples
    // five row pairs and the column copies need two columns. Smaller pictures
    // are copied unchanged.
    static bool fitsEngine(const Yuv420Frame& frame)
    {
        return frame.width >= 2 && frame.height >= 5;
    }

    bool isStarted() const { return started; }
    int getGrade() const { return grade; }
    // The contrast table (entry m x 256 + s), null when not started.
    const uint8_t* lutTable() const { return lut.get(); }
    const uint8_t* gainTable() const { return gain; }

private:
    bool started = false;
    int grade = kDefaultGrade;
    std::unique_ptr<uint8_t[]> lut;
    uint8_t gain[256] = {};
};

} // namespace mivo_HDReady
