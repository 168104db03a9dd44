#pragma once
// The numbers of the pictures a port showed, with each run of repeats (the repaints of a
// paused port) taken once.

#include <vector>

namespace tavlo::steptest {

inline std::vector<int> Distinct(const std::vector<int>& numbers)
{
    std::vector<int> out;
    for (int n : numbers)
        if (out.empty() || out.back() != n)
            out.push_back(n);
    return out;
}

} // namespace tavlo::steptest
