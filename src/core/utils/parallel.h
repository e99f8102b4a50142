#pragma once
// Work cut into consecutive parts that run side by side: the first on the calling thread, the
// others on threads of their own (on the calling one too when no thread can be had). Returns
// when all have ended; the first error of a part is thrown again then. Any thread.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

#include "platform/processors.h"

namespace orvan::parallel {

// How many parts to cut `n` items into: one for fewer than `from` items, else one for every
// `per_part` items, no more than the processors this process may use nor `max_parts`.
inline size_t part_count(size_t n, size_t from, size_t per_part, size_t max_parts = 8) {
    if (n < from || per_part == 0) return 1;
    const size_t cores = platform::usable_processors();
    return std::max<size_t>(1, std::min({cores, max_parts, n / per_part}));
}

// Calls `work(part, begin, end)` for `parts` consecutive ranges that cover [0, n).
template <typename Work>
void for_parts(size_t n, size_t parts, Work&& work) {
    parts = std::max<size_t>(1, parts);
    const size_t per = (n + parts - 1) / parts;
    std::vector<std::exception_ptr> errors(parts);
    auto run = [&](size_t p) {
        try {
            work(p, std::min(n, p * per), std::min(n, (p + 1) * per));
        } catch (...) {
            errors[p] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    size_t started = 1;
    try {
        threads.reserve(parts - 1);
        for (; started < parts; ++started) threads.emplace_back(run, started);
    } catch (...) {
        // no more threads: the remaining parts on this one
    }
    for (size_t p = started; p < parts; ++p) run(p);
    run(0);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace orvan::parallel
