#pragma once
// A monitor layout given by its rectangles, for presenters and rebuild decisions that
// should not follow the table recorded at load.

#include <utility>
#include <vector>

#include "display/Monitors.h"

namespace tavlo::test {

class GivenMonitors final : public MonitorLayout {
public:
    explicit GivenMonitors(std::vector<TavloRect> rects) : m_rects(std::move(rects)) {}

    int32_t Count() const override { return int32_t(m_rects.size()); }
    bool Rect(int32_t index, TavloRect& rect) const override
    {
        if (index < 0 || index >= Count())
            return false;
        rect = m_rects[size_t(index)];
        return true;
    }
    // No device is made from these: a presenter given one monitor never asks.
    platform::ddraw::Guid DeviceGuid(int32_t) const override { return {}; }

private:
    std::vector<TavloRect> m_rects;
};

} // namespace tavlo::test
