#include "DravikEnhancer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "EnhanceLog.h"

namespace mivo_HDReady {

namespace {

constexpr const char* kClass = "DravikEnhancer";

inline uint8_t Clamp255(int x)
{
    return uint8_t(std::clamp(x, 0, 255));
}

// Copies a row unless it is already where it belongs (in-place processing).
inline void CopyRow(const uint8_t* src, uint8_t* dst, size_t bytes)
{
    if (src != dst)
        std::memmove(dst, src, bytes);
}

void CopyPlane(const uint8_t* src, uint8_t* dst, int rows, ptrdiff_t stride)
{
    for (int r = 0; r < rows; ++r)
        CopyRow(src + r * stride, dst + r * stride, size_t(stride));
}

// The unsharp mask gives s = 2 Y - centre[Y] - edge[sum] - diag[sum], which is
// clamped to 0..255 and then looked up in the contrast row of the picture's
// mean. The tables of a picture lie together here: twice the pixel less its
// centre weight, the edge and diagonal weights, and the contrast row indexed by
// the unclamped s (from 0 - 255 - 255 - 255 to 2 x 255 for any byte weights),
// so that a pixel costs four lookups and a few additions.
constexpr int kSharpenMin = -3 * 255;
constexpr int kSharpenRange = 2 * 255 - kSharpenMin + 1;

struct PictureTables {
    int16_t lifted[256];
    uint8_t edge[kSharpenSumSize];
    uint8_t diag[kSharpenSumSize];
    uint8_t contrast[kSharpenRange];

    explicit PictureTables(const uint8_t* contrastRow)
    {
        for (int y = 0; y < 256; ++y)
            lifted[y] = int16_t(2 * y - sharpenCenterTable[y]);
        std::memcpy(edge, sharpenEdgeTable, sizeof edge);
        std::memcpy(diag, sharpenDiagTable, sizeof diag);
        for (int i = 0; i < kSharpenRange; ++i)
            contrast[i] = contrastRow[std::clamp(i + kSharpenMin, 0, 255)];
    }

    // The enhanced value of a pixel from the pixel and its two neighbour sums.
    uint8_t Enhanced(unsigned pixel, unsigned edgeSum, unsigned diagSum) const
    {
        return contrast[unsigned(lifted[pixel] - edge[edgeSum] - diag[diagSum] - kSharpenMin)];
    }
};

} // namespace

EnhanceResult DravikEnhancer::start()
{
    started = true;
    lut.reset(new (std::nothrow) uint8_t[kLutBytes]);
    if (!lut) {
        started = false;
        MIVO_LOG(HDReadyLib, kClass);
        return ENH_ERR_NO_MEMORY;
    }
    return ENH_OK;
}

EnhanceResult DravikEnhancer::stop()
{
    if (!started) {
        MIVO_LOG(HDReadyLib, kClass);
        return ENH_ERR_NOT_READY;
    }
    lut.reset();
    started = false;
    return ENH_OK;
}

EnhanceResult DravikEnhancer::setEnhanceGrade(int level)
{
    switch (level) {
    case 1:
        grade = 2;
        break;
    case 3:
        grade = 7;
        break;
    default:
        grade = kDefaultGrade;
        break;
    }
    return ENH_OK;
}

EnhanceResult DravikEnhancer::dravikYuv420(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                           int width, int height, int yStride, int uvStride,
                                           uint8_t* out)
{
    if (!started) {
        MIVO_LOG(HDReadyLib, kClass);
        return ENH_ERR_NOT_READY;
    }
    const Yuv420Frame frame{y, u, v, width, height, yStride, uvStride};
    if (!out || !mivo_frame::IsAcceptedFrame(frame)) {
        MIVO_LOG(HDReadyLib, kClass);
        return ENH_ERR_PARAM;
    }
    EnhanceResult r = makeColorTable();
    if (r != ENH_OK) {
        MIVO_LOG(HDReadyLib, kClass);
        return r;
    }
    // A picture too small to sample is copied unchanged; it needs no mean.
    int mid = 0;
    if (fitsEngine(frame)) {
        r = estimateMid(&frame, &mid);
        if (r != ENH_OK) {
            MIVO_LOG(HDReadyLib, kClass);
            return r;
        }
    }
    r = contrastEnhancer(&frame, out, mid);
    if (r != ENH_OK) {
        MIVO_LOG(HDReadyLib, kClass);
        return r;
    }
    return ENH_OK;
}

EnhanceResult DravikEnhancer::makeColorTable()
{
    if (grade < kMinGrade || grade > kMaxGrade) {
        MIVO_LOG(HDReadyLib, kClass);
        return ENH_ERR_PARAM;
    }
    if (!lut) {
        MIVO_LOG(HDReadyLib, kClass);
        return ENH_ERR_NOT_READY;
    }
    const int g = grade;
    // Saturation: chroma moves away from 128 by g / 32 of its distance.
    for (int i = 0; i < 256; ++i)
        gain[i] = Clamp255(int(i + (i - 128) * g * 0.03125));
    // Contrast: a value moves away from the mean m by g / 22 of its distance.
    uint8_t* entry = lut.get();
    for (int m = 0; m < 256; ++m)
        for (int j = 0; j < 256; ++j)
            *entry++ = Clamp255(int(j + g * (j - m) / 22.0));
    return ENH_OK;
}

EnhanceResult DravikEnhancer::estimateMid(const Yuv420Frame* frame, int* mid)
{
    if (!frame || !frame->y || !mid || !fitsEngine(*frame)) {
        MIVO_LOG(HDReadyLib, kClass);
        return ENH_ERR_PARAM;
    }
    // 105 samples of the upper half: in five rounds, ten on one row and eleven
    // on the next sampled row.
    const int a = frame->height / 10;
    const int b = frame->width / 10;
    const int e = frame->width / 11;
    const ptrdiff_t ys = frame->yStride;
    int sum = 0;
    for (int n = 0; n < 5; ++n) {
        const uint8_t* tens = frame->y + ptrdiff_t(n) * (a + 1) * ys;
        for (int k = 0; k < 10; ++k)
            sum += tens[k * b];
        const uint8_t* elevens = frame->y + (a + ptrdiff_t(n) * (a + 1)) * ys;
        for (int k = 0; k < 11; ++k)
            sum += elevens[k * e];
    }
    *mid = sum / 105;
    return ENH_OK;
}

EnhanceResult DravikEnhancer::contrastEnhancer(const Yuv420Frame* frame, uint8_t* out, int mid)
{
    if (!frame || !out || !frame->y || !frame->u || !frame->v) {
        MIVO_LOG(HDReadyLib, kClass);
        return ENH_ERR_PARAM;
    }
    if (!lut || mid < 0 || mid > 255) {
        MIVO_LOG(HDReadyLib, kClass);
        return ENH_ERR_PARAM;
    }
    const Yuv420Frame& f = *frame;
    const int w = f.width;
    const int h = f.height;
    const ptrdiff_t ys = f.yStride;
    const ptrdiff_t uvs = f.uvStride;
    uint8_t* outY = out;
    uint8_t* outU = out + Yuv420Buffer::UOffset(f);
    uint8_t* outV = out + Yuv420Buffer::VOffset(f);
    const int chromaRows = h / 2;

    if (!fitsEngine(f)) {
        CopyPlane(f.y, outY, h, ys);
        CopyPlane(f.u, outU, chromaRows, uvs);
        CopyPlane(f.v, outV, chromaRows, uvs);
        return ENH_OK;
    }

    // Border rows.
    CopyRow(f.y, outY, size_t(ys));
    CopyRow(f.y + (h - 1) * ys, outY + (h - 1) * ys, size_t(ys));
    for (auto [in, o] : {std::pair{f.u, outU}, std::pair{f.v, outV}}) {
        CopyRow(in, o, size_t(uvs));
        CopyRow(in + (chromaRows - 1) * uvs, o + (chromaRows - 1) * uvs, size_t(uvs));
    }

    const PictureTables tables(lut.get() + mid * 256);
    const int pairs = (h - 2) >> 1;
    const int blocks = (w - 2) >> 1;
    for (int p = 0; p < pairs; ++p) {
        const ptrdiff_t r = 2 * p + 1;
        // Rows r - 1 to r + 2 as the buffer holds them now: in place, row r - 1
        // is already enhanced.
        const uint8_t* above = f.y + (r - 1) * ys;
        const uint8_t* top = above + ys;
        const uint8_t* bottom = top + ys;
        const uint8_t* below = bottom + ys;
        uint8_t* outTop = outY + r * ys;
        uint8_t* outBottom = outTop + ys;
        const uint8_t* inU = f.u + p * uvs;
        const uint8_t* inV = f.v + p * uvs;
        uint8_t* oU = outU + p * uvs;
        uint8_t* oV = outV + p * uvs;

        outTop[0] = top[0];
        outBottom[0] = bottom[0];
        for (int q = 0; q < blocks; ++q) {
            const size_t c = 2 * size_t(q);
            // The 4 x 4 neighbourhood of the block, read before any of its
            // results is written.
            const unsigned a0 = above[c], a1 = above[c + 1], a2 = above[c + 2],
                           a3 = above[c + 3];
            const unsigned t0 = top[c], t1 = top[c + 1], t2 = top[c + 2], t3 = top[c + 3];
            const unsigned b0 = bottom[c], b1 = bottom[c + 1], b2 = bottom[c + 2],
                           b3 = bottom[c + 3];
            const unsigned d0 = below[c], d1 = below[c + 1], d2 = below[c + 2],
                           d3 = below[c + 3];
            const unsigned cu = inU[q];
            const unsigned cv = inV[q];
            // Sums that two pixels of the block share.
            const unsigned t02 = t0 + t2, t13 = t1 + t3, b02 = b0 + b2, b13 = b1 + b3;
            const uint8_t e00 = tables.Enhanced(t1, t02 + a1 + b1, a0 + a2 + b02);
            const uint8_t e01 = tables.Enhanced(t2, t13 + a2 + b2, a1 + a3 + b13);
            const uint8_t e10 = tables.Enhanced(b1, b02 + t1 + d1, t02 + d0 + d2);
            const uint8_t e11 = tables.Enhanced(b2, b13 + t2 + d2, t13 + d1 + d3);
            outTop[c + 1] = e00;
            outTop[c + 2] = e01;
            outBottom[c + 1] = e10;
            outBottom[c + 2] = e11;
            oU[q] = gain[cu];
            oV[q] = gain[cv];
        }
        const int lastBlockColumn = 2 * blocks + 1;
        outTop[lastBlockColumn] = top[lastBlockColumn];
        outBottom[lastBlockColumn] = bottom[lastBlockColumn];
        // An odd width leaves one more column beyond the blocks.
        outTop[w - 1] = top[w - 1];
        outBottom[w - 1] = bottom[w - 1];
        oU[blocks] = inU[blocks];
        oV[blocks] = inV[blocks];
    }
    // An odd height leaves row h - 2 between the last pair and the last row.
    if (h % 2)
        CopyRow(f.y + (h - 2) * ys, outY + (h - 2) * ys, size_t(ys));
    return ENH_OK;
}

} // namespace mivo_HDReady
