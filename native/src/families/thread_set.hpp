// Threads a family starts for long work (HTTP transfers, update downloads),
// so that the shared task pool stays free for short commands. Finished
// threads are joined on the next spawn; the destructor joins the rest, so
// the owner must first make running work stop (cancel flags).
//
// Thread-safety: spawn() may be called from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace selvane {

class ThreadSet {
public:
    ThreadSet() = default;
    ThreadSet(const ThreadSet&) = delete;
    ThreadSet& operator=(const ThreadSet&) = delete;
    ~ThreadSet() { join_all(); }

    void spawn(std::function<void()> work) {
        std::lock_guard lk(mu_);
        reap_locked();
        auto done = std::make_shared<std::atomic<bool>>(false);
        threads_.push_back(Entry{std::thread([work = std::move(work), done] {
                                     work();
                                     done->store(true);
                                 }),
                                 done});
    }

    void join_all() {
        std::list<Entry> all;
        {
            std::lock_guard lk(mu_);
            all.swap(threads_);
        }
        for (auto& e : all)
            if (e.thread.joinable()) e.thread.join();
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void reap_locked() {
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::mutex mu_;
    std::list<Entry> threads_;
};

}  // namespace selvane
