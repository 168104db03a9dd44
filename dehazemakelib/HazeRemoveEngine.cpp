/*
 * Removes haze from one I420 picture at a time. A picture is checked, reduced to a half-size map
 * of its darkest colour components together with one airlight value, smoothed, and then restored
 * sample by sample through two lookup tables. start() must come before the first picture, and its
 * buffers are kept from picture to picture. The steps pass data through members and take no lock,
 * so calls on one engine must not overlap.
 */
#include "HazeRemoveEngine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "EnhanceLog.h"
#include "HazeRemoveTables.h"

namespace mivo_haze_remove {

namespace {

constexpr const char* kClass = "HazeRemoveEngine";

// Gives null instead of throwing when memory runs out; the bytes are not initialised.
std::unique_ptr<uint8_t[]> Allocate(size_t bytes)
{
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]);
}

// The offset turns a negative sum into a valid index; x must stay within the span the table
// covers.
inline int Clip(int x)
{
    return clipTable[size_t(x + kClipOffset)];
}

} // namespace

// All four buffers are obtained as locals before a member changes, so a failed start frees what it
// got and leaves the engine as it was.
EnhanceResult HazeRemoveEngine::start()
{
    auto dark = Allocate(kMapBytes);
    auto smooth = Allocate(kMapBytes);
    auto tableY = Allocate(kLutBytes);
    auto tableC = Allocate(kLutBytes);
    if (!dark || !smooth || !tableY || !tableC)
        return ENH_ERR_NO_MEMORY;
    darkMap = std::move(dark);
    blurMap = std::move(smooth);
    lutY = std::move(tableY);
    lutC = std::move(tableC);
    mapSize = kMapBytes;
    started = true;
    return ENH_OK;
}

// Stopping twice gives ENH_ERR_NOT_READY the second time. The level settings are kept, so a later
// start uses them again.
EnhanceResult HazeRemoveEngine::stop()
{
    if (!started) {
        MIVO_LOG(HazeRemoveLib, kClass);
        return ENH_ERR_NOT_READY;
    }
    darkMap.reset();
    blurMap.reset();
    lutY.reset();
    lutC.reset();
    mapSize = 0;
    started = false;
    return ENH_OK;
}

// omega is the share of the dark value taken off each sample, and airlightGain scales what
// remains. Both are read when the tables are built, so a new level applies from the next picture
// and may be set before start().
EnhanceResult HazeRemoveEngine::setDefogLevel(int level)
{
    switch (level) {
    case 0:
        omega = 0.6f;
        airlightGain = 1.1f;
        break;
    case 2:
        omega = 0.85f;
        airlightGain = 1.3f;
        break;
    default:
        omega = 0.8f;
        airlightGain = 1.2f;
        break;
    }
    return ENH_OK;
}

EnhanceResult HazeRemoveEngine::hazeRemoveYuv420(const uint8_t* y, const uint8_t* u,
                                                 const uint8_t* v, uint8_t* dst, int width,
                                                 int height, int yStride, int uvStride)
{
    if (!started) {
        MIVO_LOG(HazeRemoveLib, kClass);
        return ENH_ERR_NOT_READY;
    }
    EnhanceResult r = initYuv420(y, u, v, dst, width, height, yStride, uvStride);
    if (r != ENH_OK) {
        MIVO_LOG(HazeRemoveLib, kClass);
        return r;
    }
    int airlight = 0;
    r = minDarkFastYuv(darkMap.get(), &frame, &airlight);
    if (r != ENH_OK) {
        MIVO_LOG(HazeRemoveLib, kClass);
        return r;
    }
    // blur() writes interior cells only. This copy supplies the border cells, which would
    // otherwise hold stale or uninitialised bytes.
    std::memcpy(blurMap.get(), darkMap.get(), size_t(halfWidth) * size_t(halfHeight));
    r = blur(darkMap.get(), blurMap.get(), halfWidth, halfHeight);
    if (r != ENH_OK) {
        MIVO_LOG(HazeRemoveLib, kClass);
        return r;
    }
    r = restorationYuv(blurMap.get(), airlight, &frame);
    if (r != ENH_OK) {
        MIVO_LOG(HazeRemoveLib, kClass);
        return r;
    }
    return ENH_OK;
}

// The frame keeps the caller's plane pointers, not copies, so the planes and dst must stay valid
// until the picture is finished.
EnhanceResult HazeRemoveEngine::initYuv420(const uint8_t* y, const uint8_t* u,
                                           const uint8_t* v, uint8_t* dst, int width,
                                           int height, int yStride, int uvStride)
{
    const Yuv420Frame f{y, u, v, width, height, yStride, uvStride};
    if (!dst || !mivo_frame::IsAcceptedFrame(f)) {
        MIVO_LOG(HazeRemoveLib, kClass);
        return ENH_ERR_PARAM;
    }
    const int64_t pixels = int64_t(width) * height;
    // The maps never shrink below kMapBytes, so smaller pictures need no check. A 3840 x 2160
    // picture gets 2,073,600 bytes per map, one for each 2 x 2 block.
    if (pixels > kMapPixels) {
        MIVO_LOG(HazeRemoveLib, kClass);
        // Both new maps or neither: on failure the engine keeps its old maps.
        const size_t bytes = size_t(pixels >> 2);
        auto dark = Allocate(bytes);
        auto smooth = Allocate(bytes);
        if (!dark || !smooth)
            return ENH_ERR_NO_MEMORY;
        darkMap = std::move(dark);
        blurMap = std::move(smooth);
        mapSize = bytes;
    }
    // The negated form also sends a NaN to the level 1 values.
    if (!(omega >= 0.05f && omega <= 1.0f && airlightGain >= 0.05f && airlightGain <= 2.0f)) {
        omega = 0.8f;
        airlightGain = 1.2f;
    }
    frame = f;
    out = dst;
    halfWidth = width >> 1;
    halfHeight = height >> 1;
    return ENH_OK;
}

// Each 2 x 2 block is judged by its top-left luma and its one chroma pair. The map gets the
// smallest of R, G and B. The airlight is the mean of the picture's largest component and its
// largest dark value: 240 and 180 give 210.
EnhanceResult HazeRemoveEngine::minDarkFastYuv(uint8_t* dst, const Yuv420Frame* f,
                                               int* airlight)
{
    if (!f || !dst || !airlight) {
        MIVO_LOG(HazeRemoveLib, kClass);
        return ENH_ERR_PARAM;
    }
    if (dst == f->y) {
        MIVO_LOG(HazeRemoveLib, kClass);
        return ENH_ERR_SAME_BUFFER;
    }
    const int cols = f->width >> 1;
    const int rows = f->height >> 1;
    int maxDark = 0;
    int maxRGB = 0;
    for (int i = 0; i < rows; ++i) {
        const uint8_t* yRow = f->y + ptrdiff_t(2 * i) * f->yStride;
        const uint8_t* uRow = f->u + ptrdiff_t(i) * f->uvStride;
        const uint8_t* vRow = f->v + ptrdiff_t(i) * f->uvStride;
        uint8_t* dRow = dst + ptrdiff_t(i) * cols;
        for (int j = 0; j < cols; ++j) {
            const int luma = yRow[2 * j];
            const int cb = uRow[j];
            const int cr = vRow[j];
            const int r = Clip(luma + vToR[cr]);
            const int g = Clip(luma - vToG[cr] - uToG[cb]);
            const int b = Clip(luma + uToB[cb]);
            const int lo = std::min(r, std::min(g, b));
            const int hi = std::max(r, std::max(g, b));
            dRow[j] = uint8_t(lo);
            maxDark = std::max(maxDark, lo);
            maxRGB = std::max(maxRGB, hi);
        }
    }
    *airlight = (maxRGB + maxDark) >> 1;
    return ENH_OK;
}

// Maps under 3 cells in either direction have no interior, so dst is left untouched and the result
// is still ENH_OK.
EnhanceResult HazeRemoveEngine::blur(const uint8_t* src, uint8_t* dst, int width, int height)
{
    if (!src || !dst) {
        MIVO_LOG(HazeRemoveLib, kClass);
        return ENH_ERR_PARAM;
    }
    if (src == dst) {
        MIVO_LOG(HazeRemoveLib, kClass);
        return ENH_ERR_SAME_BUFFER;
    }
    if (width < 0 || height < 0) {
        MIVO_LOG(HazeRemoveLib, kClass);
        return ENH_ERR_PARAM;
    }
    if (width < 3 || height < 3)
        return ENH_OK;
    // 3 x 3 mean of the interior; each step adds one new column sum.
    for (int r = 1; r <= height - 2; ++r) {
        const uint8_t* above = src + ptrdiff_t(r - 1) * width;
        const uint8_t* here = above + width;
        const uint8_t* below = here + width;
        uint8_t* o = dst + ptrdiff_t(r) * width;
        int left = above[0] + here[0] + below[0];
        int mid = above[1] + here[1] + below[1];
        for (int c = 1; c <= width - 2; ++c) {
            const int right = above[c + 1] + here[c + 1] + below[c + 1];
            // Nine cells sum to at most 2295, so the mean fits a byte.
            o[c] = uint8_t((left + mid + right) / 9);
            left = mid;
            mid = right;
        }
    }
    return ENH_OK;
}

// Row c is the sample value, column t the smoothed dark value. At level 1 with airlight 200,
// gained is 240; for t = 100, ot is 80 and d is 120, so luma 140 becomes 60 * 240 / 120 = 120.
void HazeRemoveEngine::buildTables(int airlight)
{
    // Products of the float settings and integers are exact in double.
    const int gained = int(double(airlightGain) * airlight);
    int ot[256];
    for (int t = 0; t < 256; ++t)
        ot[t] = int(double(omega) * t);
    for (int c = 0; c < 256; ++c) {
        uint8_t* rowY = lutY.get() + (c << 8);
        uint8_t* rowC = lutC.get() + (c << 8);
        for (int t = 0; t < 256; ++t) {
            // Truncation often gives neighbouring columns the same ot, for example 0 for both t =
            // 0 and t = 1 at level 1, and equal ot means equal entries.
            if (t > 0 && ot[t] == ot[t - 1]) {
                rowY[t] = rowY[t - 1];
                rowC[t] = rowC[t - 1];
                continue;
            }
            // In hazeRemoveYuv420 the smoothed dark value cannot exceed the airlight. Columns
            // beyond it are filled too, where d can be zero or negative, so zero is handled before
            // the division.
            const int d = airlight - ot[t];
            if (d == 0) {
                rowY[t] = 255;
                rowC[t] = 255;
                continue;
            }
            const int n = c - ot[t];
            // The XOR is negative when n and d differ in sign; such a quotient would be below
            // black, so it becomes 0.
            rowY[t] = (n ^ d) < 0 ? 0 : uint8_t(std::min(255, n * gained / d));
            // Chroma is scaled about its neutral 128, so grey stays grey. With gained 240 and d
            // 120, 148 becomes 168.
            rowC[t] = uint8_t(std::clamp(gained * (c - 128) / d + 128, 0, 255));
        }
    }
}

// An airlight below 1 is refused before the output is touched. Uses the destination and half sizes
// that initYuv420 stored, so it must follow that call.
EnhanceResult HazeRemoveEngine::restorationYuv(const uint8_t* tMap, int airlight,
                                               const Yuv420Frame* f)
{
    if (!tMap || airlight < 1 || !f || !out || !lutY || !lutC) {
        MIVO_LOG(HazeRemoveLib, kClass);
        return ENH_ERR_PARAM;
    }
    buildTables(airlight);
    const uint8_t* ly = lutY.get();
    const uint8_t* lc = lutC.get();
    const ptrdiff_t ys = f->yStride;
    const ptrdiff_t uvs = f->uvStride;
    uint8_t* outU = out + Yuv420Buffer::UOffset(*f);
    uint8_t* outV = out + Yuv420Buffer::VOffset(*f);
    // Each sample is read, then written to the same place of the output, so the
    // output may be the input buffer itself. An odd last column or row lies outside
    // the whole blocks; it takes the smoothed dark value of the block beside it, so
    // that every luma sample of the picture is written (an airlight of 1 or more
    // means there is at least one block).
    const int lastColumn = (f->width & 1) ? f->width - 1 : -1;
    for (int i = 0; i < halfHeight; ++i) {
        const uint8_t* in0 = f->y + 2 * i * ys;
        const uint8_t* in1 = in0 + ys;
        const uint8_t* inU = f->u + i * uvs;
        const uint8_t* inV = f->v + i * uvs;
        uint8_t* o0 = out + 2 * i * ys;
        uint8_t* o1 = o0 + ys;
        uint8_t* oU = outU + i * uvs;
        uint8_t* oV = outV + i * uvs;
        const uint8_t* tRow = tMap + ptrdiff_t(i) * halfWidth;
        for (int j = 0; j < halfWidth; ++j) {
            // One dark value serves the block's four luma and two chroma samples. The index
            // matches buildTables: sample 140 with t = 100 reads entry 35,940.
            const int t = tRow[j];
            const int x = 2 * j;
            o0[x] = ly[(in0[x] << 8) | t];
            o0[x + 1] = ly[(in0[x + 1] << 8) | t];
            o1[x] = ly[(in1[x] << 8) | t];
            o1[x + 1] = ly[(in1[x + 1] << 8) | t];
            oU[j] = lc[(inU[j] << 8) | t];
            oV[j] = lc[(inV[j] << 8) | t];
        }
        if (lastColumn >= 0) {
            const int t = tRow[halfWidth - 1];
            o0[lastColumn] = ly[(in0[lastColumn] << 8) | t];
            o1[lastColumn] = ly[(in1[lastColumn] << 8) | t];
        }
    }
    // With width 5 there are two blocks across, so column 4 would ask for block 2 and is held to
    // block 1.
    if (f->height & 1) {
        const ptrdiff_t r = f->height - 1;
        const uint8_t* in = f->y + r * ys;
        uint8_t* o = out + r * ys;
        const uint8_t* tRow = tMap + ptrdiff_t(halfHeight - 1) * halfWidth;
        for (int c = 0; c < f->width; ++c)
            o[c] = ly[(in[c] << 8) | tRow[std::min(c >> 1, halfWidth - 1)]];
    }
    return ENH_OK;
}

} // namespace mivo_haze_remove
