/*
 * Draws numbered test pictures and measures how far a decoded copy is from its source.
 * SyntheticPicture computes each sample from its position and the index alone, then stamps the
 * index over the luma as black and white cells. ReadPictureIndex finds those cells again through
 * the same IndexCell, so writer and reader must keep sharing it. The two PSNR functions add up
 * squared errors and turn the sum into decibels.
 */
#include "SyntheticPicture.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace tavlo::videoenc {

namespace {

// Triangle wave of period 512 mapped to 0..255: smooth ramps without the hard
// edge that a wrapping ramp would have.
int Triangle(int t)
{
    // The mask wraps negative values as well: -1 becomes 511 and gives 0. Both 255 and 256 give
    // 255, so neighbouring inputs never differ by more than 1.
    t &= 511;
    return t < 256 ? t : 511 - t;
}

// Video range: luma 16..235, chroma 16..240.
uint8_t Luma(int level) { return static_cast<uint8_t>(16 + level * 219 / 255); }
// Level 255 gives 240, and level 128 gives 16 + 112 = 128, the neutral chroma value.
uint8_t Chroma(int level) { return static_cast<uint8_t>(16 + level * 224 / 255); }

// Half-open: x1 and y1 lie just outside, so the box is x1 - x0 samples wide.
struct Box {
    int x0, y0, x1, y1;
    bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A quarter-size box that bounces along both axes.
Box MovingBox(int width, int height, int index)
{
    const int bw = width / 4 > 0 ? width / 4 : 1;
    const int bh = height / 4 > 0 ? height / 4 : 1;
    auto bounce = [](int pos, int range) {
        // A picture one sample wide leaves no room to move, and the modulo below would divide by
        // zero.
        if (range <= 0)
            return 0;
        // Out and back make one period. At width 352 the box is 88 wide and the range 264; at
        // index 100 the position 300 exceeds it, so x is 528 - 300 = 228.
        const int period = 2 * range;
        const int p = pos % period;
        return p <= range ? p : period - p;
    };
    const int x = bounce(index * 3, width - bw);
    const int y = bounce(index * 2, height - bh);
    return {x, y, x + bw, y + bh};
}

// The index as 16 square cells along the top edge, most significant bit first:
// white for a one, black for a zero. Cells of up to 8 x 8 pixels survive lossy
// coding; they shrink with the picture, down to 2 x 2.
constexpr int kIndexBits = 16;

// Takes the smallest of 8, a sixteenth of the width and a quarter of the height; 0 means there is
// no room. 352x288 gives 8, 100x100 gives 6 and 32x8 gives 2.
int IndexCell(int width, int height)
{
    int cell = 8;
    if (width / kIndexBits < cell)
        cell = width / kIndexBits;
    if (height / 4 < cell)
        cell = height / 4;
    return cell >= 2 ? cell : 0;
}

void DrawIndex(Picture& pic, int index)
{
    const int cell = IndexCell(pic.width, pic.height);
    if (cell == 0)
        return;
    for (int bit = 0; bit < kIndexBits; ++bit) {
        // Only the low 16 bits are drawn, so index 65536 looks like 0.
        const bool one = ((index >> (kIndexBits - 1 - bit)) & 1) != 0;
        for (int r = 0; r < cell; ++r) {
            uint8_t* row = pic.y.data() + static_cast<size_t>(r) * pic.width + bit * cell;
            for (int c = 0; c < cell; ++c)
                row[c] = Luma(one ? 255 : 0);
        }
    }
}

} // namespace

int ReadPictureIndex(const uint8_t* y, int stride, int width, int height)
{
    const int cell = IndexCell(width, height);
    if (cell == 0 || !y || stride < width)
        return -1;
    // The middle of each cell, away from the edges that coding blurs.
    const int from = cell / 4;
    // For a cell of 8 this samples 2 to 5 in both directions. For a cell of 2 or 3 the margin is 0
    // and the whole cell counts, so n cannot be 0.
    const int to = cell - cell / 4;
    int index = 0;
    for (int bit = 0; bit < kIndexBits; ++bit) {
        int sum = 0;
        int n = 0;
        for (int r = from; r < to; ++r)
            for (int c = from; c < to; ++c, ++n)
                sum += y[static_cast<size_t>(r) * stride + bit * cell + c];
        const int mean = sum / n;
        // Black was drawn as 16 and white as 235. A mean up to 90 reads as zero and one from 160
        // up as one; a single cell in between voids the whole index.
        if (mean > 90 && mean < 160)
            return -1; // neither black nor white
        index = (index << 1) | (mean >= 160 ? 1 : 0);
    }
    return index;
}

Picture SyntheticPicture(int width, int height, int index)
{
    Picture pic;
    if (width < 1 || height < 1)
        return pic;
    pic.width = width;
    pic.height = height;
    const int cw = pic.ChromaWidth();
    const int ch = pic.ChromaHeight();
    pic.y.resize(static_cast<size_t>(width) * height);
    pic.u.resize(static_cast<size_t>(cw) * ch);
    pic.v.resize(static_cast<size_t>(cw) * ch);

    const Box box = MovingBox(width, height, index);
    for (int r = 0; r < height; ++r) {
        uint8_t* row = pic.y.data() + static_cast<size_t>(r) * width;
        for (int c = 0; c < width; ++c) {
            // Adding half the row slants the ramp, and each picture shifts it by 4, so the
            // gradient repeats after 128 pictures.
            const int level = Triangle(c + r / 2 + 4 * index);
            row[c] = Luma(box.Contains(c, r) ? 255 - level : level);
        }
    }
    for (int r = 0; r < ch; ++r) {
        uint8_t* urow = pic.u.data() + static_cast<size_t>(r) * cw;
        uint8_t* vrow = pic.v.data() + static_cast<size_t>(r) * cw;
        for (int c = 0; c < cw; ++c) {
            // Chroma has half the resolution, so sample (c, r) is tested at luma position (2c,
            // 2r).
            const bool inBox = box.Contains(2 * c, 2 * r);
            urow[c] = Chroma(inBox ? 64 : Triangle(2 * c + 2 * index));
            vrow[c] = Chroma(inBox ? 192 : Triangle(2 * r + 3 * index));
        }
    }
    // Has to come last, or the gradient and the box would cover the cells.
    DrawIndex(pic, index);
    return pic;
}

namespace {

double SquaredError(const uint8_t* a, int strideA, const uint8_t* b, int strideB,
                    int width, int height)
{
    double sum = 0;
    for (int r = 0; r < height; ++r) {
        // The signed offset keeps the row address right for a negative stride too.
        const uint8_t* ra = a + static_cast<std::ptrdiff_t>(r) * strideA;
        const uint8_t* rb = b + static_cast<std::ptrdiff_t>(r) * strideB;
        for (int c = 0; c < width; ++c) {
            const int d = ra[c] - rb[c];
            sum += d * d;
        }
    }
    return sum;
}

double Psnr(double squaredError, double samples)
{
    // Equal planes would divide by zero below. If every sample is off by 1, the error equals the
    // sample count and the result is about 48.1 dB.
    if (squaredError <= 0)
        return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 * samples / squaredError);
}

} // namespace

double PlanePsnr(const uint8_t* a, int strideA, const uint8_t* b, int strideB,
                 int width, int height)
{
    return Psnr(SquaredError(a, strideA, b, strideB, width, height),
                static_cast<double>(width) * height);
}

double PicturePsnr(const Picture& source, const uint8_t* y, const uint8_t* u,
                   const uint8_t* v, int yStride, int uvStride)
{
    const int cw = source.ChromaWidth();
    const int ch = source.ChromaHeight();
    // Errors are summed before the logarithm, so planes weigh by their sample count: at 352x288
    // that is 101376 luma and twice 25344 chroma samples.
    const double err =
        SquaredError(source.y.data(), source.width, y, yStride, source.width, source.height) +
        SquaredError(source.u.data(), cw, u, uvStride, cw, ch) +
        SquaredError(source.v.data(), cw, v, uvStride, cw, ch);
    return Psnr(err, static_cast<double>(source.width) * source.height + 2.0 * cw * ch);
}

} // namespace tavlo::videoenc
