// Weak references to open connections so shutdown can close them.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace cloud {

// Pairs a type-erased pointer with the function that knows how to close what it points to, so
// connections of different types share one list. Both methods may be called from several threads.
class Registry {
public:
    void add(std::weak_ptr<void> conn, std::function<void(std::shared_ptr<void>)> closer) {
        std::lock_guard lk(m_);
        // Entries of finished connections are swept out on each add, which keeps the list from
        // growing with past traffic.
        items_.erase(std::remove_if(items_.begin(), items_.end(), [](auto& it) { return it.first.expired(); }),
                     items_.end());
        items_.emplace_back(std::move(conn), std::move(closer));
    }
    void close_all() {
        // The closers run on a copy, without the mutex, so one that leads back into add does not
        // deadlock. The pointer from lock keeps the connection alive during its closer.
        std::vector<std::pair<std::weak_ptr<void>, std::function<void(std::shared_ptr<void>)>>> copy;
        {
            std::lock_guard lk(m_);
            copy = items_;
        }
        for (auto& [w, f] : copy)
            if (auto p = w.lock()) f(p);
    }

private:
    std::mutex m_;
    std::vector<std::pair<std::weak_ptr<void>, std::function<void(std::shared_ptr<void>)>>> items_;
};

}  // namespace cloud
