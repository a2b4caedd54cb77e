#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// `work(k, onCallingThread)` for each k below `count`, on up to `threads`
// threads, the calling one among them, each taking the next k as it is free.
// Where the system gives no more threads, fewer do the work. `work` may not
// throw.
template <class Work>
void ParallelFor(unsigned threads, std::size_t count, const Work& work)
{
    std::atomic<std::size_t> next{0};
    const auto run = [&](bool calling) {
        for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            work(k, calling);
    };
    std::vector<std::thread> others;
    const std::size_t wanted = std::min<std::size_t>(threads, count);
    for (std::size_t i = 1; i < wanted; ++i) {
        try {
            others.emplace_back(run, false);
        } catch (const std::system_error&) {
            break; // no more threads to be had: fewer do the work
        }
    }
    run(true);
    for (std::thread& t : others)
        t.join();
}
