#pragma once
// Work cut into consecutive parts that run side by side: the first on the calling thread, the
// others on the process's worker threads (on the calling one too when no thread can be had).
// Returns when all have ended; the first error of a part is thrown again then. Any thread.
//
// The workers stay for the next run instead of ending with this one: a large library's read
// runs a dozen such runs one after the other, and a thread made and ended for each part cost
// each run its threads' stacks (mapped, then unmapped: every other thread of the process then
// waits on the address space) and their heaps' growth again. A run takes idle workers first
// and adds workers when none is idle, so that runs on several threads at once never wait for
// each other's parts.

#include <algorithm>
#include <cstddef>
#include <exception>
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

namespace detail {
// Calls `call(context, p)` once for every p in [0, parts): 0 on the calling thread, the others
// on workers or here; returns when every call has returned. `call` must not throw.
void run_parts(size_t parts, void (*call)(void*, size_t), void* context);
// How many workers the process has made so far (for tests).
size_t worker_count();
}  // namespace detail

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
    if (parts == 1) {
        run(0);
    } else {
        using Run = decltype(run);
        detail::run_parts(parts, [](void* r, size_t p) { (*static_cast<Run*>(r))(p); }, &run);
    }
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace orvan::parallel
