#pragma once
// The one-pass present against the copy-then-present sequence: the same picture shown
// both ways into the same window must give the same pixels, and the one pass must skip
// the copy exactly where the copy would change nothing. Shared by the memory-window and
// the X11 tests.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

#include "PresenterFixture.h"

namespace tavlo::test {

// Random planes of any size: luma rows `padding` bytes longer than the picture, chroma
// rows half a stride apart (output type 0) or a whole stride (1).
struct PlanePicture {
    PlanePicture(int32_t width, int32_t height, int32_t padding, int32_t outputType, uint32_t seed)
    {
        view.nWidth = width;
        view.nHeight = height;
        view.nStride = width + padding;
        view.nOutputType = outputType;
        const size_t chromaRows = size_t(height + 1) / 2;
        y.resize(size_t(view.nStride) * size_t(height));
        u.resize(size_t(view.ChromaStride()) * chromaRows + size_t(width));
        v.resize(u.size());
        std::mt19937 random(seed);
        for (auto* plane : {&y, &u, &v})
            for (auto& byte : *plane)
                byte = uint8_t(random());
        view.pY = y.data();
        view.pU = u.data();
        view.pV = v.data();
    }

    std::vector<uint8_t> y, u, v;
    PictureView view;
};

inline int32_t ShowWith(CDraw& draw, TAVLO_HWND window, const PictureView& picture,
                        const TavloRect* zoom, int32_t bright, int32_t contrast, bool onePass)
{
    uint8_t* bits = nullptr;
    if (!draw.LockSurface(window, picture.nWidth, picture.nHeight, &bits))
        return -1;
    TavloRect rect{};
    TavloPlatform_GetWindowRect(window, &rect);
    if (onePass)
        return draw.PresentPicture(picture, bright, contrast, zoom, rect, 0);
    CopyPictureToSurface(picture, SurfaceView{bits, picture.nWidth, picture.nHeight, draw.Pitch()},
                         bright, contrast);
    draw.UnlockSurface();
    return draw.Present(zoom, rect, 0);
}

struct OnePassCase {
    const char* name;
    int32_t width, height, padding, outputType;
    int32_t windowWidth, windowHeight;
    bool zoomed;
    TavloRect zoom; // thousandths of the picture
    int32_t bright, contrast;
    bool drawing;   // with a drawing callback
    bool skipsCopy; // shown straight from the planes
};

inline void PrintTo(const OnePassCase& c, std::ostream* os)
{
    *os << c.name;
}

// A mark the drawing callback paints, so that the drawing surface shows.
inline void PaintMark(int32_t, TAVLO_HDC dc, TAVLO_USER)
{
    for (int32_t row = 3; row < 9 && row < dc->height; ++row)
        for (int32_t col = 5; col < 15 && col < dc->width; ++col)
            reinterpret_cast<uint32_t*>(dc->bits + size_t(row) * size_t(dc->pitch))[col] =
                0x00123456;
}

inline std::vector<OnePassCase> OnePassCases()
{
    const TavloRect none{};
    // Left 3, top 3, 176 x 144: an odd corner of the picture.
    const TavloRect oddCorner{9, 11, 509, 511};
    return {
        {"cif", 352, 288, 32, 0, 352, 288, false, none, 8, 8, false, true},
        {"full_hd", 1920, 1080, 64, 0, 1920, 1080, false, none, 8, 8, false, true},
        {"tight_stride", 352, 288, 0, 0, 352, 288, false, none, 8, 8, false, true},
        {"chroma_a_stride_apart", 352, 288, 16, 1, 352, 288, false, none, 8, 8, false, true},
        {"small_even", 6, 4, 2, 0, 6, 4, false, none, 8, 8, false, true},
        {"zoomed_odd_corner_at_size", 352, 288, 32, 0, 176, 144, true, oddCorner, 8, 8, false, true},
        {"drawing_callback_scaled", 352, 288, 32, 0, 704, 576, false, none, 8, 8, true, true},
        {"drawing_callback_zoomed", 352, 288, 32, 0, 352, 288, true, oddCorner, 8, 8, true, true},
        {"odd_width", 353, 288, 31, 0, 353, 288, false, none, 8, 8, false, false},
        {"odd_height", 352, 287, 32, 0, 352, 287, false, none, 8, 8, false, false},
        {"odd_sides", 333, 177, 3, 0, 333, 177, false, none, 8, 8, false, false},
        {"zoomed_odd_corner_scaled", 352, 288, 32, 0, 352, 288, true, oddCorner, 8, 8, false, false},
        {"scaled_window", 352, 288, 32, 0, 704, 576, false, none, 8, 8, false, false},
        {"brightness", 352, 288, 32, 0, 352, 288, false, none, 11, 8, false, false},
        {"contrast", 352, 288, 32, 0, 352, 288, false, none, 8, 12, false, false},
    };
}

// The luma plane of the presenter's picture surface, as a lock gives it out.
inline std::vector<uint8_t> SurfaceLuma(CDraw& draw, TAVLO_HWND window, int32_t width,
                                        int32_t height)
{
    uint8_t* bits = nullptr;
    std::vector<uint8_t> luma;
    if (!draw.LockSurface(window, width, height, &bits))
        return luma;
    for (int32_t row = 0; row < height; ++row)
        luma.insert(luma.end(), bits + size_t(row) * size_t(draw.Pitch()),
                    bits + size_t(row) * size_t(draw.Pitch()) + size_t(width));
    draw.UnlockSurface();
    return luma;
}

// Shows one picture through the copy and through the one pass, each after another
// picture, into the window (of the case's size), reading it back after each.
inline void ExpectOnePassShowsAsTheCopy(const OnePassCase& c, TAVLO_HWND window,
                                        const std::function<Pixels()>& read,
                                        const std::function<void()>& presented)
{
    SCOPED_TRACE(c.name);
    const PlanePicture before(c.width, c.height, c.padding, c.outputType, 1);
    const PlanePicture picture(c.width, c.height, c.padding, c.outputType, 2);
    const TavloRect* zoom = c.zoomed ? &c.zoom : nullptr;
    CDraw copying, onePass;
    if (c.drawing) {
        copying.SetDrawFun(PaintMark, 0, 0);
        onePass.SetDrawFun(PaintMark, 0, 0);
    }
    for (const PlanePicture* p : {&before, &picture})
        ASSERT_EQ(ShowWith(copying, window, p->view, zoom, c.bright, c.contrast, false), 1);
    presented();
    const Pixels want = read();
    ASSERT_EQ(want.width, c.windowWidth);
    ASSERT_EQ(ShowWith(onePass, window, before.view, zoom, c.bright, c.contrast, true), 1);
    presented();
    ASSERT_NE(read().data, want.data) << "the pictures do not tell the presents apart";
    ASSERT_EQ(ShowWith(onePass, window, picture.view, zoom, c.bright, c.contrast, true), 1);
    presented();
    const Pixels got = read();
    ASSERT_EQ(got.data.size(), want.data.size());
    for (size_t i = 0; i < want.data.size(); ++i)
        ASSERT_EQ(got.data[i], want.data[i]) << "pixel " << i % size_t(want.width) << ","
                                             << i / size_t(want.width);

    // Skipped, the copy leaves the surface black as made; else it holds the copy's bytes.
    const std::vector<uint8_t> copied = SurfaceLuma(copying, window, c.width, c.height);
    const std::vector<uint8_t> kept = SurfaceLuma(onePass, window, c.width, c.height);
    ASSERT_EQ(kept.size(), size_t(c.width) * size_t(c.height));
    if (c.skipsCopy)
        EXPECT_EQ(kept, std::vector<uint8_t>(kept.size(), 16));
    else
        EXPECT_EQ(kept, copied);
    copying.ReleaseAll();
    onePass.ReleaseAll();
}

} // namespace tavlo::test
