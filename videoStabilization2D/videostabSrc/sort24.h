// OpenCV 2.4's own sort (cv::sort of its core): an iterative quicksort with
// three-way partitioning, medians of three (of nine above 40 elements) and
// insertion sort at 7 elements or fewer. It is not stable, and it places equal
// elements in an order of its own, which OpenCV 4's std::sort does not keep:
// what 2.4 chose among equals depends on it.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace mivo_videostab {

template <typename T, typename Less>
void sort24(std::vector<T>& vec, Less less)
{
    constexpr int kInsertionSortMax = 7;
    struct Range {
        T* lb;
        T* ub;
    };
    Range stack[48];
    int sp = 0;

    const size_t total = vec.size();
    if (total <= 1)
        return;
    T* arr = vec.data();
    stack[0] = {arr, arr + (total - 1)};

    auto median = [&](T* a, T* b, T* c) {
        return less(*a, *b) ? (less(*b, *c) ? b : (less(*a, *c) ? c : a))
                            : (less(*c, *b) ? b : (less(*a, *c) ? a : c));
    };

    while (sp >= 0) {
        T* left = stack[sp].lb;
        T* right = stack[sp--].ub;

        for (;;) {
            int n = int(right - left) + 1;
            bool insertionSort = n <= kInsertionSortMax;
            if (!insertionSort) {
                T* left0 = left;
                T* right0 = right;
                T* pivot = left + n / 2;
                bool swapped = false;

                if (n > 40) {
                    const int d = n / 8;
                    left = median(left, left + d, left + 2 * d);
                    pivot = median(pivot - d, pivot, pivot + d);
                    right = median(right - 2 * d, right - d, right);
                }
                pivot = median(left, pivot, right);
                if (pivot != left0) {
                    std::swap(*pivot, *left0);
                    pivot = left0;
                }
                T* left1 = left0 + 1;
                T* right1 = right0;
                left = left1;
                right = right1;

                // Equals of the pivot gather at both ends, the others are exchanged
                // across.
                for (;;) {
                    while (left <= right && !less(*pivot, *left)) {
                        if (!less(*left, *pivot)) {
                            if (left > left1)
                                std::swap(*left1, *left);
                            swapped = true;
                            ++left1;
                        }
                        ++left;
                    }
                    while (left <= right && !less(*right, *pivot)) {
                        if (!less(*pivot, *right)) {
                            if (right < right1)
                                std::swap(*right1, *right);
                            swapped = true;
                            --right1;
                        }
                        --right;
                    }
                    if (left > right)
                        break;
                    std::swap(*left, *right);
                    swapped = true;
                    ++left;
                    --right;
                }

                if (!swapped) {
                    left = left0;
                    right = right0;
                    insertionSort = true;
                } else {
                    // The equals move to the middle; the two sides remain.
                    n = std::min(int(left1 - left0), int(left - left1));
                    for (int i = 0; i < n; ++i)
                        std::swap(left0[i], left[i - n]);
                    n = std::min(int(right0 - right1), int(right1 - right));
                    for (int i = 0; i < n; ++i)
                        std::swap(left[i], right0[i - n + 1]);
                    n = int(left - left1);
                    const int m = int(right1 - right);
                    if (n > 1) {
                        if (m > 1) {
                            if (n > m) {
                                stack[++sp] = {left0, left0 + n - 1};
                                left = right0 - m + 1;
                                right = right0;
                            } else {
                                stack[++sp] = {right0 - m + 1, right0};
                                left = left0;
                                right = left0 + n - 1;
                            }
                        } else {
                            left = left0;
                            right = left0 + n - 1;
                        }
                    } else if (m > 1) {
                        left = right0 - m + 1;
                        right = right0;
                    } else {
                        break;
                    }
                    continue;
                }
            }
            // A short range, or one that the partition left as it was.
            for (T* p = left + 1; p <= right; ++p)
                for (T* q = p; q > left && less(q[0], q[-1]); --q)
                    std::swap(q[0], q[-1]);
            break;
        }
    }
}

} // namespace mivo_videostab
