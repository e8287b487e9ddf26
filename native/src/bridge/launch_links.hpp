// Links of the app's URL scheme ("selvane://...") handed to the process: the
// one given at launch, and those a second launch forwards to this running
// instance. The shell feeds it; the deep-link family reads it.
//
// Thread-safety: every member may be called from any thread; the handler is
// called on the thread that calls deliver() (the shell calls it on the main thread).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace selvane {

class LaunchLinks {
public:
    using Handler = std::function<void(const std::vector<std::string>&)>;

    static LaunchLinks& instance() {
        static LaunchLinks links;
        return links;
    }

    void set_initial(std::vector<std::string> urls) {
        std::lock_guard lk(mu_);
        initial_ = std::move(urls);
    }
    std::vector<std::string> initial() const {
        std::lock_guard lk(mu_);
        return initial_;
    }
    void on_new(Handler h) {
        std::lock_guard lk(mu_);
        handler_ = std::move(h);
    }
    void deliver(const std::vector<std::string>& urls) {
        Handler h;
        {
            std::lock_guard lk(mu_);
            current_ = urls;
            h = handler_;
        }
        if (h) h(urls);
    }
    // The newest links: those of a second launch if any, else the initial ones.
    std::vector<std::string> current() const {
        std::lock_guard lk(mu_);
        return current_.empty() ? initial_ : current_;
    }

private:
    mutable std::mutex mu_;
    std::vector<std::string> initial_, current_;
    Handler handler_;
};

// The event the shell emits to the page when window `main` is asked to close
// while the page listens for it (the page saves, then destroys the window).
inline constexpr const char* kCloseRequestedEvent = "selvane://close-requested";
inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

}  // namespace selvane
