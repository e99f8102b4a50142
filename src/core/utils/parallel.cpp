#include "core/utils/parallel.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace orvan::parallel::detail {

namespace {

// One run's parts waiting for threads. Shared with the workers that took it from the queue: a
// worker that finds no part left still reads it after the run has returned.
struct Job {
    void (*call)(void*, size_t) = nullptr;
    void* context = nullptr;  // valid until every part has run
    size_t parts = 0;
    std::atomic<size_t> next{1};  // the next part to take (0 is the caller's)
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0;  // parts 1… that have run (under `mutex`)

    // Runs parts until none is left to take; returns how many it ran.
    size_t take_parts() {
        size_t ran = 0;
        for (size_t p = next.fetch_add(1, std::memory_order_relaxed); p < parts;
             p = next.fetch_add(1, std::memory_order_relaxed)) {
            call(context, p);
            ++ran;
        }
        return ran;
    }
    void count_done(size_t ran) {
        if (ran == 0) return;
        std::lock_guard<std::mutex> lock(mutex);
        done += ran;
        if (done + 1 == parts) finished.notify_all();
    }
};

class Workers {
public:
    // Hands `job` to up to `helpers` threads: idle workers first, new ones for the rest.
    void offer(const std::shared_ptr<Job>& job, size_t helpers) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(job);
        const size_t waking = std::min(helpers, m_idle);
        for (size_t k = waking; k < helpers; ++k) {
            try {
                std::thread([this] { work(); }).detach();
                ++m_count;
                ++m_idle;  // idle until it takes the job, at once
            } catch (...) {
                break;  // no more threads: the caller runs what is left
            }
        }
        for (size_t k = 0; k < waking; ++k) m_wake.notify_one();
    }
    // `job` has no part left to take: no worker picks it up any more.
    void withdraw(const std::shared_ptr<Job>& job) {
        std::lock_guard<std::mutex> lock(m_mutex);
        remove(job);
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    void work() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.empty(); });
                --m_idle;
                job = m_queue.front();
                // A job whose parts are all taken leaves the queue for the next one.
                if (job->next.load(std::memory_order_relaxed) + 1 >= job->parts) m_queue.pop_front();
            }
            const size_t ran = job->take_parts();
            {
                // Idle again before its run hears that its parts are done: a run that follows
                // at once finds this worker (which looks at the queue before it waits) instead
                // of making another.
                std::lock_guard<std::mutex> lock(m_mutex);
                remove(job);
                ++m_idle;
            }
            job->count_done(ran);
        }
    }
    void remove(const std::shared_ptr<Job>& job) {
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
            if (*it == job) {
                m_queue.erase(it);
                return;
            }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
    size_t m_count = 0;  // workers made
    size_t m_idle = 0;   // workers not running parts (waiting, or about to look at the queue)
};

// Never destroyed: its threads wait on it until the process ends.
Workers& workers() {
    static Workers* w = new Workers;
    return *w;
}

}  // namespace

void run_parts(size_t parts, void (*call)(void*, size_t), void* context) {
    if (parts <= 1) {
        if (parts == 1) call(context, 0);
        return;
    }
    auto job = std::make_shared<Job>();
    job->call = call;
    job->context = context;
    job->parts = parts;
    bool offered = true;
    try {
        workers().offer(job, parts - 1);
    } catch (...) {
        offered = false;  // every part here
    }
    call(context, 0);
    job->count_done(job->take_parts());
    if (offered) workers().withdraw(job);
    std::unique_lock<std::mutex> lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done + 1 == job->parts; });
}

size_t worker_count() {
    return workers().count();
}

}  // namespace orvan::parallel::detail
