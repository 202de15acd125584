// Work on items at once, results taken in the items' order: item i's result
// is handed on as soon as it and every one before it is done, whichever
// finishes first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tavorin::cli {

// The processors this process may run on.
unsigned processors();

// Runs work(i, worker) for i below count on `workers` threads (worker is the
// thread's number, below workers) and calls take with each result in the
// order of i, on the calling thread. One worker: all on the calling thread.
// Where the system refuses a thread (a cap on processes), fewer work; where
// it refuses the first, the calling thread does it all.
template <class Result>
void runInOrder(std::size_t count, unsigned workers, const std::function<Result(std::size_t, unsigned)>& work,
                const std::function<void(Result&)>& take) {
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            Result result = work(i, 0);
            take(result);
        }
        return;
    }
    std::vector<std::optional<Result>> results(count);
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t next = 0;
    std::vector<std::thread> threads;
    const auto worker = [&](unsigned w) {
        for (;;) {
            std::size_t i;
            {
                std::lock_guard lock(mutex);
                if (next == count) return;
                i = next++;
            }
            Result result = work(i, w);
            std::lock_guard lock(mutex);
            results[i] = std::move(result);
            finished.notify_one();
        }
    };
    try {
        for (unsigned w = 0; w < workers; ++w) threads.emplace_back(worker, w);
    } catch (const std::system_error&) {
        if (threads.empty()) return runInOrder<Result>(count, 1, work, take);
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return results[i].has_value(); });
        Result result = std::move(*results[i]);
        results[i].reset();
        lock.unlock();
        take(result);
    }
    for (std::thread& thread : threads) thread.join();
}

}  // namespace tavorin::cli
