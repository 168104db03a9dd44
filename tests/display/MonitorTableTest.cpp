// The monitor table filled at load from the display-device enumeration.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TavloPlatform.h"
#include "platform/display/DirectDraw.h"
#include "display/Monitors.h"

namespace tavlo::test {
namespace {

// Checks the global monitor table two ways: by a real enumeration over virtual layouts, and by
// calling the enumeration callback by hand. Both tests overwrite the table, so TearDown first
// restores the default layout and then enumerates, because enumeration records the layout in
// force.
class MonitorTableTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        TavloPlatform_SetVirtualMonitors(nullptr, 0);
        EnumerateMonitors();
    }
};

TEST_F(MonitorTableTest, RecordsEveryMonitorUpTo64)
{
    // 70 exceeds the table, so only the first kMaxMonitors entries may be recorded.
    for (const int32_t count : {1, 2, 64, 70}) {
        std::vector<TavloRect> layout;
        // Each left edge is i * 100, so it shows that entry i holds monitor i and the order was
        // kept.
        for (int32_t i = 0; i < count; ++i)
            layout.push_back(TavloRect{i * 100, 0, i * 100 + 100, 100});
        ASSERT_EQ(TavloPlatform_SetVirtualMonitors(layout.data(), count), 1);
        EnumerateMonitors();
        ASSERT_EQ(g_nMonitorCount, std::min(count, kMaxMonitors)) << count;
        for (int32_t i = 0; i < g_nMonitorCount; ++i) {
            TavloRect rect{};
            ASSERT_TRUE(platform::ddraw::GetMonitorRect(g_MonitorTable[i].monitor, rect));
            EXPECT_EQ(rect.left, i * 100);
            std::shared_ptr<platform::ddraw::Device> device;
            EXPECT_EQ(platform::ddraw::Device::Create(&g_MonitorTable[i].guid, device), platform::ddraw::kOk);
        }
    }
}

TEST_F(MonitorTableTest, CallbackSkipsDevicesWithoutGuidOrMonitorAndStopsWhenFull)
{
    // Empties the table so that the callback's own counting is tested from zero.
    g_nMonitorCount = 0;
    const platform::ddraw::Guid guid{{1, 2, 3}};
    // Returning 1 asks for the next device, even when this one is skipped.
    EXPECT_EQ(EnumMonitorCallback(nullptr, "d", "n", nullptr, 0x77), 1);
    EXPECT_EQ(EnumMonitorCallback(&guid, "d", "n", nullptr, 0), 1);
    EXPECT_EQ(g_nMonitorCount, 0);
    for (int32_t i = 0; i < kMaxMonitors - 1; ++i)
        ASSERT_EQ(EnumMonitorCallback(&guid, "d", "n", nullptr, platform::ddraw::MonitorHandle(i + 1)), 1);
    // This device takes the last entry, and the 0 stops the enumeration at once.
    EXPECT_EQ(EnumMonitorCallback(&guid, "d", "n", nullptr, 0x99), 0);
    EXPECT_EQ(g_nMonitorCount, kMaxMonitors);
    EXPECT_EQ(g_MonitorTable[kMaxMonitors - 1].monitor, 0x99u);
    EXPECT_EQ(g_MonitorTable[kMaxMonitors - 1].guid, guid);
    // A further call on a full table must neither count nor store.
    EXPECT_EQ(EnumMonitorCallback(&guid, "d", "n", nullptr, 0x9A), 0);
    EXPECT_EQ(g_nMonitorCount, kMaxMonitors);
}

} // namespace
} // namespace tavlo::test
