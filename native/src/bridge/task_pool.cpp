/*
 * Runs tasks in the order queued, on a fixed set of threads sharing one queue under one mutex.
 * Adding a task wakes one worker; destruction sets the stop flag, wakes them all and joins.
 */
#include "bridge/task_pool.hpp"

#include <cstdio>
#include <exception>

namespace selvane {

TaskPool::TaskPool(unsigned workers) {
    // hardware_concurrency() may return 0, which the minimum of four covers.
    if (workers == 0) workers = std::max(4u, std::thread::hardware_concurrency());
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lk(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
}

void TaskPool::spawn(std::function<void()> task) {
    {
        std::lock_guard lk(mu_);
        queue_.push_back(std::move(task));
    }
    cv_.notify_one();
}

void TaskPool::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lk(mu_);
            cv_.wait(lk, [this] { return stopping_ || !queue_.empty(); });
            // Tests the queue, not the flag, so tasks still queued at shutdown run first.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // An exception escaping a thread would terminate the process.
        try {
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[Selvane] task failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "[Selvane] task failed\n");
        }
    }
}

TaskPool& TaskPool::shared() {
    static TaskPool pool;
    return pool;
}

}  // namespace selvane
