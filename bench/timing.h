// Timing shared by the benchmark programs: the best of several runs, with
// untimed steps around each.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace benchtiming {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of `runs`, in seconds; `prepare` and `after` run untimed around each
// timed `work`.
inline double BestOf(int runs, const std::function<void()> &prepare,
                     const std::function<void()> &work, const std::function<void()> &after = {})
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        const auto start = Clock::now();
        work();
        best = std::min(best, SecondsSince(start));
        if (after)
            after();
    }
    return best;
}

} // namespace benchtiming
