/*
 * Checks memory windows through the platform's plain functions: geometry, pixels, posted messages,
 * refused arguments and the life of a handle. Creation gives a nonzero handle or 0, and the other
 * calls answer 1 for success and 0 for refusal. Pixels are written straight into the window object
 * under its mutex and then read back through the public call, which shows how rows are laid out in
 * the caller's buffer. Most tests hold their window in a scope guard.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TavloPlatform.h"
#include "platform/window/MemoryWindow.h"

namespace {

// Destroys the window at the end of the scope, also when a failed ASSERT returns early from the
// test. If creation failed, the handle is 0, which the destroy call merely refuses.
struct Window {
    TAVLO_HWND handle;
    Window(int32_t x, int32_t y, int32_t w, int32_t h)
        : handle(TavloPlatform_CreateMemoryWindow(x, y, w, h))
    {
    }
    ~Window() { TavloPlatform_DestroyMemoryWindow(handle); }
};

TEST(MemoryWindow, RectangleFollowsMoves)
{
    Window w(100, 50, 320, 240);
    ASSERT_NE(w.handle, 0u);
    EXPECT_EQ(TavloPlatform_IsWindow(w.handle), 1);
    TavloRect r{};
    ASSERT_EQ(TavloPlatform_GetWindowRect(w.handle, &r), 1);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    // The far edges are origin plus size and lie just outside the window: 100 + 320 = 420 and 50 +
    // 240 = 290.
    EXPECT_EQ(r.right, 420);
    EXPECT_EQ(r.bottom, 290);
    // Negative origins are valid: -20 + 64 puts the right edge at 44.
    ASSERT_EQ(TavloPlatform_MoveMemoryWindow(w.handle, -20, 1080, 64, 32), 1);
    ASSERT_EQ(TavloPlatform_GetWindowRect(w.handle, &r), 1);
    EXPECT_EQ(r.left, -20);
    EXPECT_EQ(r.top, 1080);
    EXPECT_EQ(r.right, 44);
    EXPECT_EQ(r.bottom, 1112);
}

TEST(MemoryWindow, PixelsReadBackRowByRowAndClearOnResize)
{
    Window w(0, 0, 4, 3);
    {
        auto mw = tavlo::platform::FindMemoryWindow(w.handle);
        ASSERT_NE(mw, nullptr);
        // Held only for this inner block, so the read-back calls below run without this thread
        // owning the mutex.
        std::lock_guard lock(mw->mutex);
        // Each pixel carries its own index, y * 4 + x, so a misplaced one shows where it came
        // from.
        for (size_t i = 0; i < mw->pixels.size(); ++i)
            mw->pixels[i] = uint32_t(0x00102030 + i);
    }
    std::vector<uint32_t> out(6 * 3, 0xFFFFFFFF); // pitch of 6 pixels
    ASSERT_EQ(TavloPlatform_ReadMemoryWindowPixels(w.handle, out.data(), 6 * 4), 1);
    EXPECT_EQ(out[0], 0x00102030u);
    EXPECT_EQ(out[3], 0x00102033u);
    EXPECT_EQ(out[4], 0xFFFFFFFFu); // beyond the row
    EXPECT_EQ(out[6], 0x00102034u);
    // Row 2, column 3 is pixel 2 * 4 + 3 = 11 (0x0B) in the window but element 15 in the wider
    // buffer.
    EXPECT_EQ(out[2 * 6 + 3], 0x0010203Bu);
    // The pitch is in bytes: 12 is less than the 16 that a row of four pixels takes.
    EXPECT_EQ(TavloPlatform_ReadMemoryWindowPixels(w.handle, out.data(), 3 * 4), 0);
    EXPECT_EQ(TavloPlatform_ReadMemoryWindowPixels(w.handle, nullptr, 6 * 4), 0);

    // A move keeps the pixels; a new size clears them.
    ASSERT_EQ(TavloPlatform_MoveMemoryWindow(w.handle, 10, 10, 4, 3), 1);
    ASSERT_EQ(TavloPlatform_ReadMemoryWindowPixels(w.handle, out.data(), 6 * 4), 1);
    EXPECT_EQ(out[0], 0x00102030u);
    ASSERT_EQ(TavloPlatform_MoveMemoryWindow(w.handle, 10, 10, 2, 2), 1);
    // With a pitch of exactly one row, elements 0 to 3 are the whole 2 by 2 window.
    ASSERT_EQ(TavloPlatform_ReadMemoryWindowPixels(w.handle, out.data(), 2 * 4), 1);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[3], 0u);
}

TEST(MemoryWindow, PostedMessagesComeOutInOrder)
{
    Window w(0, 0, 8, 8);
    TavloWindowMessage m{};
    EXPECT_EQ(TavloPlatform_TakeWindowMessage(w.handle, &m), 0);
    ASSERT_EQ(TavloPlatform_PostMessage(w.handle, 0x400, 3, 0), 1);
    // All bits set shows that the parameter keeps its full pointer width on the way through.
    ASSERT_EQ(TavloPlatform_PostMessage(w.handle, 0x401, 4, ~uintptr_t(0)), 1);
    ASSERT_EQ(TavloPlatform_TakeWindowMessage(w.handle, &m), 1);
    EXPECT_EQ(m.message, 0x400u);
    EXPECT_EQ(m.wParam, 3u);
    ASSERT_EQ(TavloPlatform_TakeWindowMessage(w.handle, &m), 1);
    EXPECT_EQ(m.message, 0x401u);
    EXPECT_EQ(m.lParam, ~uintptr_t(0));
    EXPECT_EQ(TavloPlatform_TakeWindowMessage(w.handle, &m), 0);
    EXPECT_EQ(TavloPlatform_TakeWindowMessage(w.handle, nullptr), 0);
}

TEST(MemoryWindow, BadSizesAndHandlesAreRefused)
{
    EXPECT_EQ(TavloPlatform_CreateMemoryWindow(0, 0, 0, 10), 0u);
    EXPECT_EQ(TavloPlatform_CreateMemoryWindow(0, 0, 10, -1), 0u);
    // Each side fits in 32 bits, but the product is 10,000,000,000 pixels.
    EXPECT_EQ(TavloPlatform_CreateMemoryWindow(0, 0, 100000, 100000), 0u);
    // Far edges beyond 32 bits.
    EXPECT_EQ(TavloPlatform_CreateMemoryWindow(INT32_MAX - 5, 0, 10, 10), 0u);
    EXPECT_EQ(TavloPlatform_CreateMemoryWindow(0, INT32_MAX, 10, 1), 0u);
    Window w(0, 0, 8, 8);
    EXPECT_EQ(TavloPlatform_MoveMemoryWindow(w.handle, 0, 0, 0, 8), 0);
    EXPECT_EQ(TavloPlatform_MoveMemoryWindow(w.handle, INT32_MAX, 0, 8, 8), 0);
    TavloRect r{};
    ASSERT_EQ(TavloPlatform_GetWindowRect(w.handle, &r), 1);
    // The refused moves left the rectangle as it was: 0 + 8.
    EXPECT_EQ(r.right, 8);
    EXPECT_EQ(TavloPlatform_GetWindowRect(w.handle, nullptr), 0);
    // Zero, and a handle that has the memory-window tag but names no existing window.
    for (TAVLO_HWND bad : {TAVLO_HWND(0), tavlo::platform::kMemoryWindowTag | 0xFFFFFF}) {
        EXPECT_EQ(TavloPlatform_IsWindow(bad), 0);
        EXPECT_EQ(TavloPlatform_GetWindowRect(bad, &r), 0);
        EXPECT_EQ(TavloPlatform_PostMessage(bad, 1, 2, 3), 0);
        EXPECT_EQ(TavloPlatform_MoveMemoryWindow(bad, 0, 0, 8, 8), 0);
        EXPECT_EQ(TavloPlatform_DestroyMemoryWindow(bad), 0);
    }
}

TEST(MemoryWindow, DestroyedWindowIsGone)
{
    // A bare handle instead of the guard, because the test destroys the window itself and goes on
    // using the stale value.
    const TAVLO_HWND h = TavloPlatform_CreateMemoryWindow(0, 0, 8, 8);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(TavloPlatform_DestroyMemoryWindow(h), 1);
    EXPECT_EQ(TavloPlatform_IsWindow(h), 0);
    EXPECT_EQ(TavloPlatform_PostMessage(h, 1, 0, 0), 0);
    EXPECT_EQ(TavloPlatform_DestroyMemoryWindow(h), 0);
    // Handles are not reused.
    const TAVLO_HWND next = TavloPlatform_CreateMemoryWindow(0, 0, 8, 8);
    // A stale handle therefore cannot reach a window created later.
    EXPECT_NE(next, h);
    TavloPlatform_DestroyMemoryWindow(next);
}

} // namespace
