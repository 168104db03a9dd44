// HazeRemoveEngine: dark-channel haze removal of one I420 picture at a time,
// through two 256 x 256 restoration tables built per picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "HazeRemoveLib.h"

namespace mivo_haze_remove {

class HazeRemoveEngine {
public:
    // Maps cover pictures up to 1920 x 1080 (a quarter of their pixels).
    static constexpr size_t kMapBytes = 1920 * 1080 / 4;
    static constexpr int64_t kMapPixels = 1920 * 1080;
    static constexpr size_t kLutBytes = 256 * 256;

    HazeRemoveEngine() = default;
    HazeRemoveEngine(const HazeRemoveEngine&) = delete;
    HazeRemoveEngine& operator=(const HazeRemoveEngine&) = delete;

    EnhanceResult start();
    EnhanceResult stop();
    EnhanceResult setDefogLevel(int level);
    EnhanceResult hazeRemoveYuv420(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                   uint8_t* out, int width, int height, int yStride,
                                   int uvStride);

    // The steps of a picture.
    EnhanceResult initYuv420(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                             uint8_t* out, int width, int height, int yStride, int uvStride);
    EnhanceResult minDarkFastYuv(uint8_t* dst, const Yuv420Frame* frame, int* airlight);
    EnhanceResult blur(const uint8_t* src, uint8_t* dst, int width, int height);
    EnhanceResult restorationYuv(const uint8_t* tMap, int airlight, const Yuv420Frame* frame);

    bool isStarted() const { return started; }
    float getOmega() const { return omega; }
    float getAirlightGain() const { return airlightGain; }
    // Bytes of each of the dark and smoothed maps (0 when not started).
    size_t mapBytes() const { return mapSize; }
    const uint8_t* lutYTable() const { return lutY.get(); }
    const uint8_t* lutCTable() const { return lutC.get(); }

private:
    void buildTables(int airlight);

    bool started = false;
    Yuv420Frame frame;
    uint8_t* out = nullptr;
    int halfWidth = 0;
    int halfHeight = 0;
    float omega = 0.8f;
    float airlightGain = 1.2f;
    std::unique_ptr<uint8_t[]> lutY;
    std::unique_ptr<uint8_t[]> lutC;
    std::unique_ptr<uint8_t[]> darkMap;
    std::unique_ptr<uint8_t[]> blurMap;
    size_t mapSize = 0;
};

} // namespace mivo_haze_remove
