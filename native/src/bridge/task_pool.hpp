// The shared worker pool on which application commands and the families'
// asynchronous commands run. Made on first use; tasks run to their end.
//
// Thread-safety: spawn() may be called from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace selvane {

class TaskPool {
public:
    explicit TaskPool(unsigned workers = 0);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void spawn(std::function<void()> task);

    static TaskPool& shared();

private:
    void run();
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace selvane
