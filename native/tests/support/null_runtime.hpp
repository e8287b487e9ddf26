// A window runtime without a display for tests of the bridge: records pushes,
// runs dispatched work at once, and has no windows.
#pragma once

#include <mutex>
#include <vector>

#include "bridge/window_runtime.hpp"

namespace selvane::test_support {

// Completes every call before it returns: dispatched functions and dialog callbacks run on the
// calling thread, so a test needs no event loop. Window creation and PDF printing fail with a
// fixed message, while destroying a window succeeds for any label.
class NullRuntime : public WindowRuntime {
public:
    void dispatch(std::function<void()> fn) override { fn(); }
    void push(const std::string& label, const json& message) override {
        // Pushes may come from several threads, so the append happens under mu. A test that reads
        // pushed while others may still push must hold mu too.
        std::lock_guard lk(mu);
        pushed.emplace_back(label, message);
    }
    result<void> create_window(const WindowSpec&) override { return fail("no display in tests"); }
    result<void> destroy_window(const std::string&) override { return {}; }
    std::vector<std::string> window_labels() const override { return {}; }
    std::optional<WindowInfo> window_info(const std::string&) const override { return std::nullopt; }
    void message_box(const MessageBoxSpec&, std::function<void(std::string)> done) override { done(kDialogOkLabel); }
    void file_dialog(const FileDialogSpec&, std::function<void(std::optional<std::vector<std::string>>)> done) override {
        done(std::nullopt);
    }
    void print_to_pdf(const std::string&, const std::string&, std::function<void(result<void>)> done) override {
        done(fail("no display in tests"));
    }
    void quit() override {}

    std::mutex mu;
    std::vector<std::pair<std::string, json>> pushed;
};

}  // namespace selvane::test_support
