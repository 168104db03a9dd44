#include "platform/display/YuvToRgb.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace tavlo::platform::ddraw {

namespace {

// All terms in 1/64 of a level. Luma: (Y << 8) x kLuma >> 16 is 255/219 x 64 x Y;
// the bias takes 16 x 255/219 x 64 off and adds the 32 that rounds the final shift.
// Chroma enters as (C - 128) << 8, so each product >> 16 is (C - 128) x factor / 256.
constexpr int32_t kLuma = 19077;     // 255/219 x 64 x 256
constexpr int32_t kLumaBias = -1160; // -1192 + 32
constexpr int32_t kCrToR = 26149;    // 1.596027 x 64 x 256
constexpr int32_t kCbToG = 6419;     // 0.391762 x 64 x 256
constexpr int32_t kCrToG = 13320;    // 0.812968 x 64 x 256
// The full factor, about 33050, is above 32767 and would not fit a signed 16-bit lane, so twice
// the chroma is made by a shift and only the rest by a product.
constexpr int32_t kCbToB = 282;      // (2.017232 - 2) x 64 x 256; the 2 x 64 is a shift

inline uint8_t Clamp(int32_t value)
{
    return uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// The arithmetic of every path. The SIMD paths saturate the blue sum at 16 bits,
// which changes nothing: a sum that large is above 255 either way.
inline uint32_t Pixel(uint8_t y, uint8_t u, uint8_t v)
{
    // Y 81, U 90, V 240 give ty = 6036 - 1160 = 4876, rv = 11440, g = -953 + 5827 = 4874 and bu =
    // -4864 - 42 = -4906. Red is 16316 >> 6 = 254, green 2 >> 6 = 0, and blue -30 >> 6 = -1,
    // clamped to 0: 0x00FE0000.
    const int32_t ty = ((int32_t(y) << 8) * kLuma >> 16) + kLumaBias;
    const int32_t u8 = (int32_t(u) - 128) * 256;
    const int32_t v8 = (int32_t(v) - 128) * 256;
    // The shift rounds negative products down, as the high-half multiply of the SIMD paths does. A
    // division would round towards zero and make the paths differ.
    const int32_t rv = (v8 * kCrToR) >> 16;
    const int32_t g = ((u8 * kCbToG) >> 16) + ((v8 * kCrToG) >> 16);
    const int32_t bu = (u8 >> 1) + ((u8 * kCbToB) >> 16);
    return uint32_t(Clamp((ty + rv) >> 6)) << 16 | uint32_t(Clamp((ty - g) >> 6)) << 8 |
           uint32_t(Clamp((ty + bu) >> 6));
}

// Two rows that share one chroma row, or one row alone (rows 1). Their first pixel
// has an even column: pixel j takes chroma j / 2.
struct RowPair {
    // With rows 1 the second entries stay null, so loops must stop at rows.
    const uint8_t* y[2] = {};
    uint8_t* out[2] = {};
    int32_t rows = 1;
};

using PairFunction = void (*)(const RowPair& pair, const uint8_t* u, const uint8_t* v,
                              int32_t count);

void PairScalar(const RowPair& pair, const uint8_t* u, const uint8_t* v, int32_t count)
{
    for (int32_t k = 0; k < pair.rows; ++k)
        for (int32_t j = 0; j < count; ++j) {
            const uint32_t p = Pixel(pair.y[k][j], u[j / 2], v[j / 2]);
            // A byte copy puts no alignment demand on the destination.
            std::memcpy(pair.out[k] + size_t(j) * 4, &p, 4);
        }
}

// The chroma pointers are not part of the pair, so the caller must move them itself, by half as
// many samples.
RowPair Advance(const RowPair& pair, int32_t pixels)
{
    RowPair next = pair;
    for (int32_t k = 0; k < pair.rows; ++k) {
        next.y[k] += pixels;
        next.out[k] += size_t(pixels) * 4;
    }
    return next;
}

// Eight pixels from their luma terms and the chroma terms beside them (16-bit lanes).
inline void StoreEight(__m128i ty, __m128i rv, __m128i gc, __m128i bu, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(255);
    // The shift takes the 1/64 units off before the clamp; it keeps the sign, so negative sums end
    // at 0.
    auto clamp = [&](__m128i x) { return _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(x, 6), zero), top); };
    const __m128i r = clamp(_mm_add_epi16(ty, rv));
    const __m128i g = clamp(_mm_sub_epi16(ty, gc));
    // Only blue can leave the 16-bit range: the largest luma term, 17842, plus the largest blue
    // term, 16395, is 34237. A plain add would wrap to a negative number and turn bright blue to
    // 0. Red reaches at most 30814 and green 27712.
    const __m128i b = clamp(_mm_adds_epi16(ty, bu));
    const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8));
    // Each bg lane holds green over blue and each r lane has a zero high byte, so interleaving
    // them gives 0x00RRGGBB in little-endian order.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, r));
}

void PairSse2(const RowPair& pair, const uint8_t* u, const uint8_t* v, int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i sign = _mm_set1_epi16(int16_t(0x8000));
    const __m128i luma = _mm_set1_epi16(int16_t(kLuma));
    const __m128i bias = _mm_set1_epi16(int16_t(kLumaBias));
    const __m128i crToR = _mm_set1_epi16(int16_t(kCrToR));
    const __m128i cbToG = _mm_set1_epi16(int16_t(kCbToG));
    const __m128i crToG = _mm_set1_epi16(int16_t(kCrToG));
    const __m128i cbToB = _mm_set1_epi16(int16_t(kCbToB));
    int32_t j = 0;
    // A block of 16 pixels uses 8 chroma samples, and the 8-byte loads read exactly those.
    for (; j + 16 <= count; j += 16) {
        const __m128i uu = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + j / 2));
        const __m128i vv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + j / 2));
        // Unpacking under a zero byte makes C << 8, and flipping the top bit subtracts 128 << 8.
        // For C = 90, 0x5A00 becomes 0xDA00, which is -9728 = -38 x 256 as a signed lane.
        const __m128i u8 = _mm_xor_si128(_mm_unpacklo_epi8(zero, uu), sign);
        const __m128i v8 = _mm_xor_si128(_mm_unpacklo_epi8(zero, vv), sign);
        const __m128i rv = _mm_mulhi_epi16(v8, crToR);
        const __m128i gc = _mm_add_epi16(_mm_mulhi_epi16(u8, cbToG), _mm_mulhi_epi16(v8, crToG));
        const __m128i bu = _mm_add_epi16(_mm_srai_epi16(u8, 1), _mm_mulhi_epi16(u8, cbToB));
        // Each chroma term twice: pixels 0-7, then 8-15.
        const __m128i rvLo = _mm_unpacklo_epi16(rv, rv), rvHi = _mm_unpackhi_epi16(rv, rv);
        const __m128i gcLo = _mm_unpacklo_epi16(gc, gc), gcHi = _mm_unpackhi_epi16(gc, gc);
        const __m128i buLo = _mm_unpacklo_epi16(bu, bu), buHi = _mm_unpackhi_epi16(bu, bu);
        // The chroma terms above serve both rows, which is what handling rows in pairs saves.
        for (int32_t k = 0; k < pair.rows; ++k) {
            const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair.y[k] + j));
            // The luma multiply is unsigned because Y << 8 reaches 65280, which a signed lane
            // would take as negative. The high half is at most 19002, so it fits a signed lane for
            // the sums that follow.
            const __m128i tyLo = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, yy), luma), bias);
            const __m128i tyHi = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(zero, yy), luma), bias);
            uint8_t* out = pair.out[k] + size_t(j) * 4;
            StoreEight(tyLo, rvLo, gcLo, buLo, out);
            StoreEight(tyHi, rvHi, gcHi, buHi, out + 32);
        }
    }
    // The block size is even, so j / 2 is exactly the chroma sample of the first pixel left over.
    if (j < count)
        PairScalar(Advance(pair, j), u + j / 2, v + j / 2, count - j);
}

// The attribute permits AVX2 instructions in the marked functions only, so the rest of the file
// still runs on a CPU without them. Marked functions must be reached only after the CPU test.
#define TAVLO_AVX2 __attribute__((target("avx2")))

// Sixteen pixels whose 16-bit lanes hold pixels n to n + 7 | n + 16 to n + 23: stored
// at out (n) and out + 64 (n + 16).
TAVLO_AVX2 inline void StoreSixteen(__m256i ty, __m256i rv, __m256i gc, __m256i bu, uint8_t* out)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi16(255);
    const __m256i r = _mm256_min_epi16(
        _mm256_max_epi16(_mm256_srai_epi16(_mm256_add_epi16(ty, rv), 6), zero), top);
    const __m256i g = _mm256_min_epi16(
        _mm256_max_epi16(_mm256_srai_epi16(_mm256_sub_epi16(ty, gc), 6), zero), top);
    const __m256i b = _mm256_min_epi16(
        _mm256_max_epi16(_mm256_srai_epi16(_mm256_adds_epi16(ty, bu), 6), zero), top);
    const __m256i bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
    const __m256i lo = _mm256_unpacklo_epi16(bg, r); // n..n+3 | n+16..n+19
    const __m256i hi = _mm256_unpackhi_epi16(bg, r); // n+4..n+7 | n+20..n+23
    // Unpacking works within each 128-bit lane, so the eight pixels of a run are split between lo
    // and hi. 0x20 joins the two low lanes, pixels n to n + 7, and 0x31 the two high ones, n + 16
    // to n + 23.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(lo, hi, 0x31));
}

TAVLO_AVX2 void PairAvx2(const RowPair& pair, const uint8_t* u, const uint8_t* v, int32_t count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i sign = _mm256_set1_epi16(int16_t(0x8000));
    const __m256i luma = _mm256_set1_epi16(int16_t(kLuma));
    const __m256i bias = _mm256_set1_epi16(int16_t(kLumaBias));
    const __m256i crToR = _mm256_set1_epi16(int16_t(kCrToR));
    const __m256i cbToG = _mm256_set1_epi16(int16_t(kCbToG));
    const __m256i crToG = _mm256_set1_epi16(int16_t(kCrToG));
    const __m256i cbToB = _mm256_set1_epi16(int16_t(kCbToB));
    int32_t j = 0;
    for (; j + 32 <= count; j += 32) {
        const __m128i uu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + j / 2));
        const __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j / 2));
        // The widening keeps the 16 samples in order across both lanes, which an in-lane unpack of
        // a 256-bit load would not. Shift and sign flip then give (C - 128) << 8 as in PairSse2.
        const __m256i u8 = _mm256_xor_si256(_mm256_slli_epi16(_mm256_cvtepu8_epi16(uu), 8), sign);
        const __m256i v8 = _mm256_xor_si256(_mm256_slli_epi16(_mm256_cvtepu8_epi16(vv), 8), sign);
        const __m256i rv = _mm256_mulhi_epi16(v8, crToR);
        const __m256i gc =
            _mm256_add_epi16(_mm256_mulhi_epi16(u8, cbToG), _mm256_mulhi_epi16(v8, crToG));
        const __m256i bu = _mm256_add_epi16(_mm256_srai_epi16(u8, 1), _mm256_mulhi_epi16(u8, cbToB));
        // Chroma 0-15 in order; each term twice, in-lane: pixels 0-7 | 16-23 (A) and
        // 8-15 | 24-31 (B), the order in which the luma unpacks below lay the pixels out.
        const __m256i rvA = _mm256_unpacklo_epi16(rv, rv), rvB = _mm256_unpackhi_epi16(rv, rv);
        const __m256i gcA = _mm256_unpacklo_epi16(gc, gc), gcB = _mm256_unpackhi_epi16(gc, gc);
        const __m256i buA = _mm256_unpacklo_epi16(bu, bu), buB = _mm256_unpackhi_epi16(bu, bu);
        for (int32_t k = 0; k < pair.rows; ++k) {
            const __m256i yy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pair.y[k] + j));
            const __m256i tyA =
                _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, yy), luma), bias);
            const __m256i tyB =
                _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, yy), luma), bias);
            uint8_t* out = pair.out[k] + size_t(j) * 4;
            // Group A fills bytes 0-31 and 64-95, group B 32-63 and 96-127. Together they make 32
            // pixels in a row without a gap.
            StoreSixteen(tyA, rvA, gcA, buA, out);
            StoreSixteen(tyB, rvB, gcB, buB, out + 32);
        }
    }
    // At most 31 pixels remain, so PairSse2 runs one block of 16 at most before its own remainder
    // goes to PairScalar.
    if (j < count)
        PairSse2(Advance(pair, j), u + j / 2, v + j / 2, count - j);
}

// The 16-bit lane operations on 512-bit registers need the BW extension besides the foundation
// set, so BestConvertPath tests for both.
#define TAVLO_AVX512 __attribute__((target("avx512f,avx512bw")))

// The three channels of 32 pixels, clamped, as 16-bit lanes: blue and green in bg
// (blue low), red in r.
TAVLO_AVX512 inline void Channels(__m512i ty, __m512i rv, __m512i gc, __m512i bu, __m512i& bg,
                                  __m512i& r)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i top = _mm512_set1_epi16(255);
    // Red and green use plain adds and blue a saturating one, for the same ranges as in
    // StoreEight. Nothing is stored here, because the pixels of one output register come from both
    // the A and the B half.
    r = _mm512_min_epi16(_mm512_max_epi16(_mm512_srai_epi16(_mm512_add_epi16(ty, rv), 6), zero), top);
    const __m512i g =
        _mm512_min_epi16(_mm512_max_epi16(_mm512_srai_epi16(_mm512_sub_epi16(ty, gc), 6), zero), top);
    const __m512i b =
        _mm512_min_epi16(_mm512_max_epi16(_mm512_srai_epi16(_mm512_adds_epi16(ty, bu), 6), zero), top);
    bg = _mm512_or_si512(b, _mm512_slli_epi16(g, 8));
}

// Two lanes of a, then two of b, as the selector says. (The masked form: the plain one
// makes GCC 12 warn about its undefined filler.)
template <int Select>
TAVLO_AVX512 inline __m512i Lanes(__m512i a, __m512i b)
{
    // The full mask keeps all eight 64-bit elements, so nothing is zeroed.
    return _mm512_maskz_shuffle_i64x2(0xFF, a, b, Select);
}

// Stream: the rows are 64-byte aligned and the picture larger than the caches, which
// non-temporal stores then write without reading each line first (a line the X server
// last read from a shared image costs a transfer from its core).
template <bool Stream>
TAVLO_AVX512 inline void Store(uint8_t* out, __m512i pixels)
{
    if constexpr (Stream)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(out), pixels);
    else
        _mm512_storeu_si512(out, pixels);
}

// The chroma terms of 64 pixels from 32 chroma samples, each term twice, in-lane: lane
// k of A holds pixels 16k to 16k + 7, of B 16k + 8 to 16k + 15, the order in which the
// luma unpacks of Luma64 lay the pixels out.
struct ChromaTerms {
    __m512i rvA, rvB, gcA, gcB, buA, buB;
};

TAVLO_AVX512 inline ChromaTerms Chroma64(const uint8_t* u, const uint8_t* v)
{
    const __m512i sign = _mm512_set1_epi16(int16_t(0x8000));
    const __m256i uu = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u));
    const __m256i vv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
    const __m512i u8 = _mm512_xor_si512(_mm512_slli_epi16(_mm512_cvtepu8_epi16(uu), 8), sign);
    const __m512i v8 = _mm512_xor_si512(_mm512_slli_epi16(_mm512_cvtepu8_epi16(vv), 8), sign);
    const __m512i rv = _mm512_mulhi_epi16(v8, _mm512_set1_epi16(int16_t(kCrToR)));
    const __m512i gc = _mm512_add_epi16(_mm512_mulhi_epi16(u8, _mm512_set1_epi16(int16_t(kCbToG))),
                                        _mm512_mulhi_epi16(v8, _mm512_set1_epi16(int16_t(kCrToG))));
    const __m512i bu = _mm512_add_epi16(_mm512_srai_epi16(u8, 1),
                                        _mm512_mulhi_epi16(u8, _mm512_set1_epi16(int16_t(kCbToB))));
    return ChromaTerms{_mm512_unpacklo_epi16(rv, rv), _mm512_unpackhi_epi16(rv, rv),
                       _mm512_unpacklo_epi16(gc, gc), _mm512_unpackhi_epi16(gc, gc),
                       _mm512_unpacklo_epi16(bu, bu), _mm512_unpackhi_epi16(bu, bu)};
}

// The luma terms of 64 pixels.
TAVLO_AVX512 inline void Luma64(const uint8_t* y, __m512i& tyA, __m512i& tyB)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i luma = _mm512_set1_epi16(int16_t(kLuma));
    const __m512i bias = _mm512_set1_epi16(int16_t(kLumaBias));
    const __m512i yy = _mm512_loadu_si512(y);
    tyA = _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_unpacklo_epi8(zero, yy), luma), bias);
    tyB = _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_unpackhi_epi8(zero, yy), luma), bias);
}

template <bool Stream>
TAVLO_AVX512 void PairAvx512(const RowPair& pair, const uint8_t* u, const uint8_t* v, int32_t count)
{
    int32_t j = 0;
    for (; j + 64 <= count; j += 64) {
        const ChromaTerms c = Chroma64(u + j / 2, v + j / 2);
        for (int32_t k = 0; k < pair.rows; ++k) {
            __m512i tyA, tyB;
            Luma64(pair.y[k] + j, tyA, tyB);
            __m512i bgA, rA, bgB, rB;
            Channels(tyA, c.rvA, c.gcA, c.buA, bgA, rA);
            Channels(tyB, c.rvB, c.gcB, c.buB, bgB, rB);
            // Four pixels per lane; lane k of the four holds pixels 16k + 0-3, 4-7, 8-11
            // and 12-15, which a transpose of the lanes puts in order.
            const __m512i a0 = _mm512_unpacklo_epi16(bgA, rA), a1 = _mm512_unpackhi_epi16(bgA, rA);
            const __m512i b0 = _mm512_unpacklo_epi16(bgB, rB), b1 = _mm512_unpackhi_epi16(bgB, rB);
            const __m512i t0 = Lanes<_MM_SHUFFLE(1, 0, 1, 0)>(a0, a1);
            const __m512i t1 = Lanes<_MM_SHUFFLE(3, 2, 3, 2)>(a0, a1);
            const __m512i t2 = Lanes<_MM_SHUFFLE(1, 0, 1, 0)>(b0, b1);
            const __m512i t3 = Lanes<_MM_SHUFFLE(3, 2, 3, 2)>(b0, b1);
            uint8_t* out = pair.out[k] + size_t(j) * 4;
            Store<Stream>(out, Lanes<_MM_SHUFFLE(2, 0, 2, 0)>(t0, t2));
            Store<Stream>(out + 64, Lanes<_MM_SHUFFLE(3, 1, 3, 1)>(t0, t2));
            Store<Stream>(out + 128, Lanes<_MM_SHUFFLE(2, 0, 2, 0)>(t1, t3));
            Store<Stream>(out + 192, Lanes<_MM_SHUFFLE(3, 1, 3, 1)>(t1, t3));
        }
    }
    if (j < count)
        PairAvx2(Advance(pair, j), u + j / 2, v + j / 2, count - j);
}

#define TAVLO_AVX512VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Byte selectors of the VBMI path's interleave. kBlueGreen[h]: blue and green of pixels
// 32h to 32h + 31 in pairs, from blue (0-63) and green (64-127). kPixels[t]: pixels 16t
// to 16t + 15, blue and green from the pairs of their half, red from red (64-127); the
// fourth byte of each is cleared by kPixelMask.
struct VbmiSelectors {
    uint8_t blueGreen[2][64];
    uint8_t pixels[4][64];
};

constexpr VbmiSelectors MakeVbmiSelectors()
{
    VbmiSelectors s{};
    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < 32; ++i) {
            s.blueGreen[h][2 * i] = uint8_t(32 * h + i);
            s.blueGreen[h][2 * i + 1] = uint8_t(64 + 32 * h + i);
        }
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 16; ++i) {
            const int q = 16 * (t % 2) + i; // the pixel's place in its half
            s.pixels[t][4 * i] = uint8_t(2 * q);
            s.pixels[t][4 * i + 1] = uint8_t(2 * q + 1);
            s.pixels[t][4 * i + 2] = uint8_t(64 + 16 * t + i);
            s.pixels[t][4 * i + 3] = 0;
        }
    return s;
}

alignas(64) constexpr VbmiSelectors kVbmiSelectors = MakeVbmiSelectors();
constexpr __mmask64 kPixelMask = 0x7777777777777777ull;

// One channel of 64 pixels in order, one byte each: the sums of the two halves (lane k
// of A holds pixels 16k to 16k + 7, of B 16k + 8 to 16k + 15), shifted and clamped to
// 0..255 by the saturating pack, which lays each lane's halves side by side.
TAVLO_AVX512VBMI inline __m512i Channel(__m512i sumA, __m512i sumB)
{
    return _mm512_packus_epi16(_mm512_srai_epi16(sumA, 6), _mm512_srai_epi16(sumB, 6));
}

template <bool Stream>
TAVLO_AVX512VBMI void PairAvx512Vbmi(const RowPair& pair, const uint8_t* u, const uint8_t* v,
                                     int32_t count)
{
    const __m512i bg0 = _mm512_load_si512(kVbmiSelectors.blueGreen[0]);
    const __m512i bg1 = _mm512_load_si512(kVbmiSelectors.blueGreen[1]);
    const __m512i px0 = _mm512_load_si512(kVbmiSelectors.pixels[0]);
    const __m512i px1 = _mm512_load_si512(kVbmiSelectors.pixels[1]);
    const __m512i px2 = _mm512_load_si512(kVbmiSelectors.pixels[2]);
    const __m512i px3 = _mm512_load_si512(kVbmiSelectors.pixels[3]);
    int32_t j = 0;
    for (; j + 64 <= count; j += 64) {
        const ChromaTerms c = Chroma64(u + j / 2, v + j / 2);
        for (int32_t k = 0; k < pair.rows; ++k) {
            __m512i tyA, tyB;
            Luma64(pair.y[k] + j, tyA, tyB);
            const __m512i r = Channel(_mm512_add_epi16(tyA, c.rvA), _mm512_add_epi16(tyB, c.rvB));
            const __m512i g = Channel(_mm512_sub_epi16(tyA, c.gcA), _mm512_sub_epi16(tyB, c.gcB));
            const __m512i b =
                Channel(_mm512_adds_epi16(tyA, c.buA), _mm512_adds_epi16(tyB, c.buB));
            const __m512i low = _mm512_permutex2var_epi8(b, bg0, g);
            const __m512i high = _mm512_permutex2var_epi8(b, bg1, g);
            uint8_t* out = pair.out[k] + size_t(j) * 4;
            Store<Stream>(out, _mm512_maskz_permutex2var_epi8(kPixelMask, low, px0, r));
            Store<Stream>(out + 64, _mm512_maskz_permutex2var_epi8(kPixelMask, low, px1, r));
            Store<Stream>(out + 128, _mm512_maskz_permutex2var_epi8(kPixelMask, high, px2, r));
            Store<Stream>(out + 192, _mm512_maskz_permutex2var_epi8(kPixelMask, high, px3, r));
        }
    }
    if (j < count)
        PairAvx2(Advance(pair, j), u + j / 2, v + j / 2, count - j);
}

// Pictures from this size on are streamed out (when their rows are aligned).
constexpr size_t kStreamBytes = size_t(4) << 20;

PairFunction PairFor(ConvertPath path, bool stream)
{
    switch (path) {
    case ConvertPath::Avx512Vbmi:
        return stream ? PairAvx512Vbmi<true> : PairAvx512Vbmi<false>;
    case ConvertPath::Avx512:
        return stream ? PairAvx512<true> : PairAvx512<false>;
    case ConvertPath::Avx2:
        return PairAvx2;
    case ConvertPath::Sse2:
        return PairSse2;
    case ConvertPath::Scalar:
        break;
    }
    return PairScalar;
}

} // namespace

ConvertPath BestConvertPath()
{
    static const ConvertPath best = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
            return __builtin_cpu_supports("avx512vbmi") ? ConvertPath::Avx512Vbmi
                                                        : ConvertPath::Avx512;
        return __builtin_cpu_supports("avx2") ? ConvertPath::Avx2 : ConvertPath::Sse2;
    }();
    return best;
}

void Yuv420ToRgb32(const Yuv420Planes& planes, int32_t x, int32_t y, int32_t width,
                   int32_t height, uint8_t* dst, size_t dstPitch)
{
    Yuv420ToRgb32(planes, x, y, width, height, dst, dstPitch, BestConvertPath());
}

void Yuv420ToRgb32(const Yuv420Planes& planes, int32_t x, int32_t y, int32_t width,
                   int32_t height, uint8_t* dst, size_t dstPitch, ConvertPath path)
{
    if (width <= 0 || height <= 0 || x < 0 || y < 0)
        return;
    const ConvertPath best = std::min(path, BestConvertPath());
    // The odd first column is written apart, so the rows' own alignment decides.
    const bool stream = best >= ConvertPath::Avx512 && x % 2 == 0 && dstPitch % 64 == 0 &&
                        reinterpret_cast<uintptr_t>(dst) % 64 == 0 &&
                        size_t(width) * size_t(height) * 4 >= kStreamBytes;
    const PairFunction convert = PairFor(best, stream);
    for (int32_t r = 0; r < height;) {
        const int32_t sy = y + r;
        RowPair pair;
        pair.rows = sy % 2 == 0 && r + 1 < height ? 2 : 1;
        for (int32_t k = 0; k < pair.rows; ++k) {
            pair.y[k] = planes.y + size_t(sy + k) * planes.yPitch + size_t(x);
            pair.out[k] = dst + size_t(r + k) * dstPitch;
        }
        const size_t chroma = size_t(sy / 2) * planes.chromaPitch + size_t(x / 2);
        const uint8_t* u = planes.u + chroma;
        const uint8_t* v = planes.v + chroma;
        int32_t count = width;
        if (x % 2 != 0) {
            // An odd first column shares its chroma with the column before it.
            for (int32_t k = 0; k < pair.rows; ++k) {
                const uint32_t p = Pixel(pair.y[k][0], u[0], v[0]);
                std::memcpy(pair.out[k], &p, 4);
            }
            pair = Advance(pair, 1);
            ++u, ++v, --count;
        }
        convert(pair, u, v, count);
        r += pair.rows;
    }
    if (stream)
        _mm_sfence(); // the streamed lines are seen before the picture is handed on
}

} // namespace tavlo::platform::ddraw
