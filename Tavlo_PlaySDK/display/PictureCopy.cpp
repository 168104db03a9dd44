#include "display/PictureCopy.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace tavlo {

namespace {

// Output count of a plane dimension at step k: ceil(source / k), at most the limit.
inline int32_t StepCount(int32_t source, int32_t k, int32_t limit)
{
    if (source <= 0 || limit <= 0)
        return 0;
    return std::min((source + k - 1) / k, limit);
}

// The adjustment values; a plane copied unchanged has none.
struct Luma {
    int32_t b;
    int32_t c;
};

// One output row: count bytes taken every K bytes of src, through the adjustment when
// one is given. The vector paths read only the srcBytes that the source row holds and
// write only count bytes; what they leave over goes one byte at a time.
using RowFunction = void (*)(const uint8_t* src, size_t srcBytes, uint8_t* dst, int32_t count,
                             const Luma* luma);

template <int32_t K>
void RowScalar(const uint8_t* src, size_t, uint8_t* dst, int32_t count, const Luma* luma)
{
    if (!luma) {
        for (int32_t j = 0; j < count; ++j)
            dst[j] = src[size_t(j) * K];
        return;
    }
    for (int32_t j = 0; j < count; ++j)
        dst[j] = AdjustLuma(src[size_t(j) * K], luma->b, luma->c);
}

// The vector form of the adjustment, byte for byte as AdjustLuma. Brightness is one
// saturating addition and one subtraction (one of them by 0), which is its clamp.
// Contrast works on d = p - 128, the byte with its top bit flipped read as signed:
// (d x c) >> 13 is the high half of (d << 3) x c, both rounding toward minus
// infinity; it lies within -124 to 123, so it packs into a signed byte, and the
// signed saturating addition to d is the clamp to 0..255.
struct Sse2Luma {
    explicit Sse2Luma(const Luma& l)
        : up(_mm_set1_epi8(char(l.b > 0 ? l.b : 0))), down(_mm_set1_epi8(char(l.b < 0 ? -l.b : 0))),
          gain(_mm_set1_epi16(int16_t(l.c))), contrast(l.c != 8)
    {
    }

    __m128i operator()(__m128i p) const
    {
        p = _mm_subs_epu8(_mm_adds_epu8(p, up), down);
        if (!contrast)
            return p;
        const __m128i flip = _mm_set1_epi8(char(0x80));
        const __m128i zero = _mm_setzero_si128();
        const __m128i d = _mm_xor_si128(p, flip);
        const __m128i lo = _mm_mulhi_epi16(_mm_srai_epi16(_mm_unpacklo_epi8(zero, d), 5), gain);
        const __m128i hi = _mm_mulhi_epi16(_mm_srai_epi16(_mm_unpackhi_epi8(zero, d), 5), gain);
        return _mm_xor_si128(_mm_adds_epi8(d, _mm_packs_epi16(lo, hi)), flip);
    }

    __m128i up, down, gain;
    bool contrast;
};

// Sixteen bytes taken every K bytes: src[0], src[K], ... src[15 x K].
template <int32_t K>
__m128i Take16(const uint8_t* src)
{
    const auto* p = reinterpret_cast<const __m128i*>(src);
    if constexpr (K == 1) {
        return _mm_loadu_si128(p);
    } else if constexpr (K == 2) {
        const __m128i low = _mm_set1_epi16(0x00FF);
        return _mm_packus_epi16(_mm_and_si128(_mm_loadu_si128(p), low),
                                _mm_and_si128(_mm_loadu_si128(p + 1), low));
    } else {
        static_assert(K == 4);
        const __m128i low = _mm_set1_epi32(0xFF);
        const __m128i a = _mm_packs_epi32(_mm_and_si128(_mm_loadu_si128(p), low),
                                          _mm_and_si128(_mm_loadu_si128(p + 1), low));
        const __m128i b = _mm_packs_epi32(_mm_and_si128(_mm_loadu_si128(p + 2), low),
                                          _mm_and_si128(_mm_loadu_si128(p + 3), low));
        return _mm_packus_epi16(a, b);
    }
}

template <int32_t K>
void RowSse2(const uint8_t* src, size_t srcBytes, uint8_t* dst, int32_t count, const Luma* luma)
{
    if (K == 1 && !luma) {
        std::memcpy(dst, src, size_t(count));
        return;
    }
    const Sse2Luma adjust(luma ? *luma : Luma{0, 8});
    int32_t j = 0;
    for (; j + 16 <= count && size_t(j + 16) * K <= srcBytes; j += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), adjust(Take16<K>(src + size_t(j) * K)));
    RowScalar<K>(src + size_t(j) * K, 0, dst + j, count - j, luma);
}

#define TAVLO_AVX2 __attribute__((target("avx2")))

// As Sse2Luma, 32 bytes at a time; every step keeps the bytes in their lanes.
struct Avx2Luma {
    TAVLO_AVX2 explicit Avx2Luma(const Luma& l)
        : up(_mm256_set1_epi8(char(l.b > 0 ? l.b : 0))),
          down(_mm256_set1_epi8(char(l.b < 0 ? -l.b : 0))), gain(_mm256_set1_epi16(int16_t(l.c))),
          contrast(l.c != 8)
    {
    }

    TAVLO_AVX2 __m256i operator()(__m256i p) const
    {
        p = _mm256_subs_epu8(_mm256_adds_epu8(p, up), down);
        if (!contrast)
            return p;
        const __m256i flip = _mm256_set1_epi8(char(0x80));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i d = _mm256_xor_si256(p, flip);
        const __m256i lo =
            _mm256_mulhi_epi16(_mm256_srai_epi16(_mm256_unpacklo_epi8(zero, d), 5), gain);
        const __m256i hi =
            _mm256_mulhi_epi16(_mm256_srai_epi16(_mm256_unpackhi_epi8(zero, d), 5), gain);
        return _mm256_xor_si256(_mm256_adds_epi8(d, _mm256_packs_epi16(lo, hi)), flip);
    }

    __m256i up, down, gain;
    bool contrast;
};

// Thirty-two bytes taken every K bytes. The packs work within lanes, so their
// results are put back in order across the lanes.
template <int32_t K>
TAVLO_AVX2 __m256i Take32(const uint8_t* src)
{
    const auto* p = reinterpret_cast<const __m256i*>(src);
    if constexpr (K == 1) {
        return _mm256_loadu_si256(p);
    } else if constexpr (K == 2) {
        const __m256i low = _mm256_set1_epi16(0x00FF);
        const __m256i packed = _mm256_packus_epi16(_mm256_and_si256(_mm256_loadu_si256(p), low),
                                                   _mm256_and_si256(_mm256_loadu_si256(p + 1), low));
        return _mm256_permute4x64_epi64(packed, 0xD8);
    } else {
        static_assert(K == 4);
        const __m256i low = _mm256_set1_epi32(0xFF);
        const __m256i a = _mm256_packs_epi32(_mm256_and_si256(_mm256_loadu_si256(p), low),
                                             _mm256_and_si256(_mm256_loadu_si256(p + 1), low));
        const __m256i b = _mm256_packs_epi32(_mm256_and_si256(_mm256_loadu_si256(p + 2), low),
                                             _mm256_and_si256(_mm256_loadu_si256(p + 3), low));
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order);
    }
}

template <int32_t K>
TAVLO_AVX2 void RowAvx2(const uint8_t* src, size_t srcBytes, uint8_t* dst, int32_t count,
                        const Luma* luma)
{
    if (K == 1 && !luma) {
        std::memcpy(dst, src, size_t(count));
        return;
    }
    const Avx2Luma adjust(luma ? *luma : Luma{0, 8});
    int32_t j = 0;
    for (; j + 32 <= count && size_t(j + 32) * K <= srcBytes; j += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j),
                            adjust(Take32<K>(src + size_t(j) * K)));
    RowSse2<K>(src + size_t(j) * K, srcBytes - size_t(j) * K, dst + j, count - j, luma);
}

template <int32_t K>
RowFunction RowFor(CopyPath path)
{
    switch (path) {
    case CopyPath::Avx2:
        return RowAvx2<K>;
    case CopyPath::Sse2:
        return RowSse2<K>;
    case CopyPath::Scalar:
        break;
    }
    return RowScalar<K>;
}

template <int32_t K>
void CopyPlane(const uint8_t* src, size_t srcRowStep, int32_t srcWidth, int32_t srcHeight,
               uint8_t* dst, size_t dstRowStep, int32_t dstWidth, int32_t dstHeight,
               const Luma* luma, RowFunction row)
{
    const int32_t rows = StepCount(srcHeight, K, dstHeight);
    const int32_t columns = StepCount(srcWidth, K, dstWidth);
    if (!src || columns == 0)
        return;
    for (int32_t r = 0; r < rows; ++r)
        row(src + size_t(r) * K * srcRowStep, size_t(srcWidth), dst + size_t(r) * dstRowStep,
            columns, luma);
}

// The copy at step K (1 full size, 2 half, 4 quarter): every K-th pixel of every
// K-th row of each plane, the luma through the adjustment values b and c.
template <int32_t K>
void CopyPictureStep(const PictureView& pic, const SurfaceView& surface, int32_t b, int32_t c,
                     CopyPath path)
{
    if (!surface.bits || pic.nStride <= 0 || surface.pitch <= 0)
        return;
    const RowFunction row = RowFor<K>(path);
    const Luma luma{b, c};
    const bool neutral = b == 0 && c == 8;

    const size_t lumaPitch = size_t(surface.pitch) & ~size_t(3);
    CopyPlane<K>(pic.pY, size_t(pic.nStride), pic.nWidth, pic.nHeight, surface.bits, lumaPitch,
                 surface.width, surface.height, neutral ? nullptr : &luma, row);

    const size_t chromaStep = size_t(pic.ChromaStride());
    const size_t chromaPitch = size_t(surface.pitch / 2) & ~size_t(3);
    const size_t vOffset = size_t(surface.height) * size_t(surface.pitch);
    const size_t uOffset = size_t(int64_t(surface.height) * surface.pitch * 5 / 4);
    CopyPlane<K>(pic.pV, chromaStep, pic.nWidth / 2, pic.nHeight / 2, surface.bits + vOffset,
                 chromaPitch, surface.width / 2, surface.height / 2, nullptr, row);
    CopyPlane<K>(pic.pU, chromaStep, pic.nWidth / 2, pic.nHeight / 2, surface.bits + uOffset,
                 chromaPitch, surface.width / 2, surface.height / 2, nullptr, row);
}

} // namespace

int32_t BrightnessOffset(int32_t bright)
{
    return (bright - 8) * 15;
}

int32_t ContrastGain(int32_t contrast)
{
    return contrast == 8 ? 8 : (contrast - 8) * 880;
}

CopyPath BestCopyPath()
{
    static const CopyPath best = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? CopyPath::Avx2 : CopyPath::Sse2;
    }();
    return best;
}

void CopyPictureToSurface(const PictureView& picture, const SurfaceView& surface, int32_t bright,
                          int32_t contrast)
{
    CopyPictureToSurface(picture, surface, bright, contrast, BestCopyPath());
}

void CopyPictureToSurface(const PictureView& picture, const SurfaceView& surface, int32_t bright,
                          int32_t contrast, CopyPath path)
{
    if (surface.width <= 0)
        return;
    path = std::min(path, BestCopyPath());
    const int32_t b = BrightnessOffset(bright);
    const int32_t c = ContrastGain(contrast);
    switch (picture.nWidth / surface.width) {
    case 2:
        CopyPictureStep<2>(picture, surface, b, c, path);
        break;
    case 4:
        CopyPictureStep<4>(picture, surface, b, c, path);
        break;
    default:
        CopyPictureStep<1>(picture, surface, b, c, path);
        break;
    }
}

} // namespace tavlo
