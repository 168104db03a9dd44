/*
 * Builds planar pictures for tests, compares two pictures sample by sample, and runs the
 * enhancement libraries directly to get the result a test expects. A DecodedPicture keeps its
 * three planes in one vector and hands out views that point into it, so a view must not outlive
 * its picture. ReferenceChain starts its engines once and keeps them from one Run to the next, so
 * decoded pictures have to be given in playing order. Each Run writes into the same buffer, so a
 * result must be used before the next call.
 */
#include "EnhanceTestSupport.h"

#include <algorithm>
#include <sstream>

#include "HDReadyApi.h"
#include "HazeRemoveApi.h"
#include "SyntheticPicture.h"
#include "VideoStabApi.h"

namespace tavlo::test {

DecodedPicture::DecodedPicture(int32_t width, int32_t height, int32_t stride, int32_t type)
    : m_width(width), m_height(height), m_stride(stride), m_type(type)
{
    // Rounded up, so that a height of 5 gets 3 chroma rows. For 176 x 144 at stride 176 and type
    // 0, U starts at 25344, V at 25344 + 72 * 88 = 31680, and the vector holds 38016 bytes.
    const size_t chromaRows = size_t(height + 1) / 2;
    m_uOffset = size_t(stride) * size_t(height);
    m_vOffset = m_uOffset + chromaRows * size_t(ChromaStride());
    m_bytes.assign(m_vOffset + chromaRows * size_t(ChromaStride()), 0);
}

PictureView DecodedPicture::View()
{
    return PictureView{m_bytes.data(), m_bytes.data() + m_uOffset, m_bytes.data() + m_vOffset,
                       m_width,        m_height,                   m_stride,
                       m_type};
}

DecodedPicture& DecodedPicture::Scene(int index)
{
    const videoenc::Picture p = videoenc::SyntheticPicture(m_width, m_height, index);
    const PictureView v = View();
    for (int r = 0; r < m_height; ++r)
        std::copy_n(&p.y[size_t(r) * size_t(m_width)], m_width, v.pY + size_t(r) * size_t(m_stride));
    // A chroma row narrower than the scene's (an odd width at an odd stride) takes what
    // fits.
    const int cw = p.ChromaWidth();
    const size_t cs = size_t(ChromaStride());
    // A row wider than the chroma stride would spill into the next row, and the last V row would
    // run past the end of the vector.
    const size_t take = std::min(size_t(cw), cs);
    for (int r = 0; r < p.ChromaHeight(); ++r) {
        std::copy_n(&p.u[size_t(r) * size_t(cw)], take, v.pU + size_t(r) * cs);
        std::copy_n(&p.v[size_t(r) * size_t(cw)], take, v.pV + size_t(r) * cs);
    }
    return *this;
}

DecodedPicture& DecodedPicture::Flat(uint8_t y, uint8_t u, uint8_t v)
{
    // Whole planes are filled, including the bytes between the end of a row and the next stride.
    std::fill(m_bytes.begin(), m_bytes.begin() + std::ptrdiff_t(m_uOffset), y);
    std::fill(m_bytes.begin() + std::ptrdiff_t(m_uOffset),
              m_bytes.begin() + std::ptrdiff_t(m_vOffset), u);
    std::fill(m_bytes.begin() + std::ptrdiff_t(m_vOffset), m_bytes.end(), v);
    return *this;
}

DecodedPicture& DecodedPicture::Noise(uint32_t seed)
{
    // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on every run. The top
    // byte is taken because the low bits of such a sequence are poor: the lowest one just
    // alternates.
    uint32_t s = seed * 2654435761u + 1;
    for (auto& b : m_bytes) {
        s = s * 1664525u + 1013904223u;
        b = uint8_t(s >> 24);
    }
    return *this;
}

DecodedPicture& DecodedPicture::CopyOf(const PictureView& p)
{
    // The size comes from this object and not from the argument, so both must agree; the strides
    // may differ. At odd sizes the last chroma column and row keep what they held, which is zero
    // in a new picture.
    const PictureView v = View();
    for (int r = 0; r < m_height; ++r)
        std::copy_n(p.pY + size_t(r) * size_t(p.nStride), m_width, v.pY + size_t(r) * size_t(m_stride));
    const size_t from = size_t(p.ChromaStride()), to = size_t(ChromaStride());
    for (int r = 0; r < m_height / 2; ++r) {
        std::copy_n(p.pU + size_t(r) * from, m_width / 2, v.pU + size_t(r) * to);
        std::copy_n(p.pV + size_t(r) * from, m_width / 2, v.pV + size_t(r) * to);
    }
    return *this;
}

std::string PictureDifference(const PictureView& got, const PictureView& want)
{
    std::ostringstream out;
    if (got.nWidth != want.nWidth || got.nHeight != want.nHeight)
        return "sizes differ";
    // Returns false at the first differing sample, and the && chain below then skips the remaining
    // planes, so at most one difference is written. Each side is indexed with its own stride, and
    // padding is not compared.
    auto plane = [&](const char* name, const uint8_t* g, int32_t gs, const uint8_t* w, int32_t ws,
                     int32_t cols, int32_t rows) {
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < cols; ++c) {
                const int a = g[size_t(r) * size_t(gs) + size_t(c)];
                const int b = w[size_t(r) * size_t(ws) + size_t(c)];
                if (a != b) {
                    out << name << " (" << r << ", " << c << "): " << a << " instead of " << b;
                    return false;
                }
            }
        return true;
    };
    const int32_t w = got.nWidth, h = got.nHeight;
    plane("Y", got.pY, got.nStride, want.pY, want.nStride, w, h) &&
        plane("U", got.pU, got.ChromaStride(), want.pU, want.ChromaStride(), w / 2, h / 2) &&
        plane("V", got.pV, got.ChromaStride(), want.pV, want.ChromaStride(), w / 2, h / 2);
    return out.str();
}

ReferenceChain::ReferenceChain(std::string stages, int32_t defogLevel, int32_t stabLevel,
                               int32_t hdLevel)
    : m_stages(std::move(stages))
{
    // Only the stages named get an engine; the handles of the others stay -1 and their levels go
    // unused. A level is set after the start because it needs the handle.
    for (char stage : m_stages) {
        if (stage == 'D') {
            EXPECT_EQ(MIVO_HazeRemove_Start(&m_defog), ENH_OK);
            MIVO_HazeRemove_SetDefogLevel(m_defog, defogLevel);
        } else if (stage == 'S') {
            EXPECT_EQ(MIVO_VideoStab_Start(&m_stab), ENH_OK);
            MIVO_VideoStab_SetStabLevel(m_stab, stabLevel);
        } else if (stage == 'H') {
            EXPECT_EQ(MIVO_HDReady_Start(&m_hd), ENH_OK);
            MIVO_HDReady_SetEnhanceGrade(m_hd, hdLevel);
        }
    }
}

PictureView ReferenceChain::Run(const PictureView& decoded)
{
    const auto layout = EnhanceLayoutOf(decoded);
    // EXPECT and not ASSERT, since a fatal assertion cannot return from a function that yields a
    // value.
    EXPECT_TRUE(layout.has_value());
    if (!layout)
        return decoded;
    // Without a fill byte the buffer is renewed only when its size changes, so bytes that no stage
    // writes carry over from the previous picture. This has to come before the buffer's address is
    // taken below.
    if (m_buffer.size() != size_t(layout->size) || m_fill >= 0)
        m_buffer.assign(size_t(layout->size), uint8_t(m_fill >= 0 ? m_fill : 0));
    PictureView in = decoded;
    const PictureView work = WorkPicture(m_buffer.data(), *layout, decoded);
    const int32_t w = decoded.nWidth, h = decoded.nHeight, s = decoded.nStride;
    const int32_t uvs = layout->uvStride;
    uint8_t* out = m_buffer.data();
    // For "SDH" the first stage reads the decoded picture, while the other two read the buffer
    // they also write. Note the argument order: defog takes the output ahead of the sizes, the
    // other two take it last.
    for (char stage : m_stages) {
        EnhanceResult r = ENH_OK;
        if (stage == 'D')
            r = MIVO_HazeRemove_Yuv420(m_defog, in.pY, in.pU, in.pV, out, w, h, s, uvs);
        else if (stage == 'S')
            r = MIVO_VideoStab_Yuv420(m_stab, in.pY, in.pU, in.pV, w, h, s, uvs, out);
        else if (stage == 'H')
            r = MIVO_HDReady_Yuv420(m_hd, in.pY, in.pU, in.pV, w, h, s, uvs, out);
        EXPECT_EQ(r, ENH_OK) << "stage " << stage;
        in = work;
    }
    return work;
}

} // namespace tavlo::test
