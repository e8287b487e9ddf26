// The bridge host's window runtime: windows are records, nothing is shown.
// Message boxes and file dialogs take their answers from a queue the test
// fills beforehand (an empty queue answers a box's OK button, whatever its
// label, and cancels a file dialog), and every dialog shown is logged so a
// test can look at it.
//
// Thread-safety: dispatch(), push() and the queue/log members may be called
// from any thread; the WindowRuntime members on the main thread (run()).
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "bridge/window_runtime.hpp"

namespace selvane::host {

class HeadlessRuntime : public WindowRuntime {
public:
    using Output = std::function<void(const json&)>;
    explicit HeadlessRuntime(Output out);

    // Runs dispatched work until quit().
    void run();

    void dispatch(std::function<void()> fn) override;
    void push(const std::string& label, const json& message) override;
    result<void> create_window(const WindowSpec& spec) override;
    result<void> destroy_window(const std::string& label) override;
    std::vector<std::string> window_labels() const override;
    std::optional<WindowInfo> window_info(const std::string& label) const override;
    void message_box(const MessageBoxSpec& spec, std::function<void(std::string)> done) override;
    void file_dialog(const FileDialogSpec& spec,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void print_to_pdf(const std::string& html, const std::string& pdf_path,
                      std::function<void(result<void>)> done) override;
    void quit() override;

    void queue_dialog_answer(json answer);
    json dialog_log() const;
    json windows_json() const;

private:
    json next_answer();
    Output out_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> work_;
    bool quit_ = false;
    std::deque<json> answers_;
    json log_ = json::array();
    std::map<std::string, std::pair<WindowSpec, WindowInfo>> windows_;
};

}  // namespace selvane::host
