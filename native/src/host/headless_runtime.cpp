/*
 * Keeps windows as records in a map and runs queued work on the thread that calls run(), while
 * other threads add to the queue through dispatch(). Dialogs take their result from a queue of
 * prepared answers, add an entry to the log and call back before they return. One mutex guards the
 * work, the windows, the answers and the log. It is not recursive, so it is released before any
 * work item or callback runs, since those may call back into this object.
 */
#include "host/headless_runtime.hpp"

namespace selvane::host {

HeadlessRuntime::HeadlessRuntime(Output out) : out_(std::move(out)) {}

// Returns only when quit has been asked for and the queue is empty, so work already waiting at
// quit() still runs.
void HeadlessRuntime::run() {
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock lk(mu_);
            // The condition is tested under the lock, so a notification sent before the wait began
            // is not lost and a spurious wake-up does no harm.
            cv_.wait(lk, [this] { return quit_ || !work_.empty(); });
            // An empty queue here means quit_ is set, as the wait ends for no other reason.
            if (work_.empty()) return;
            fn = std::move(work_.front());
            work_.pop_front();
        }
        fn();
    }
}

void HeadlessRuntime::dispatch(std::function<void()> fn) {
    std::lock_guard lk(mu_);
    work_.push_back(std::move(fn));
    cv_.notify_one();
}

void HeadlessRuntime::quit() {
    std::lock_guard lk(mu_);
    quit_ = true;
    cv_.notify_one();
}

// Calls out_ on the caller's thread without taking mu_, so out_ itself must cope with several
// threads at once. The label is passed on without a check that such a window exists.
void HeadlessRuntime::push(const std::string& label, const json& message) {
    out_(json{{"push", message}, {"label", label}});
}

result<void> HeadlessRuntime::create_window(const WindowSpec& spec) {
    std::lock_guard lk(mu_);
    // The check and the insertion share one lock, so two calls with the same label cannot both
    // succeed.
    if (windows_.count(spec.label)) return fail("a window with the label " + spec.label + " already exists");
    WindowInfo info;
    info.label = spec.label;
    info.title = spec.title;
    info.width = spec.width;
    info.height = spec.height;
    info.resizable = spec.resizable;
    // Both halves are kept: window_info() returns the WindowInfo, while windows_json() also needs
    // the url and center of the spec.
    windows_[spec.label] = {spec, info};
    return {};
}

result<void> HeadlessRuntime::destroy_window(const std::string& label) {
    std::lock_guard lk(mu_);
    if (!windows_.erase(label)) return fail("window " + label + " not found");
    return {};
}

std::vector<std::string> HeadlessRuntime::window_labels() const {
    std::lock_guard lk(mu_);
    std::vector<std::string> labels;
    // The map is sorted, so labels come in alphabetical order and not in order of creation.
    for (const auto& [label, _] : windows_) labels.push_back(label);
    return labels;
}

std::optional<WindowInfo> HeadlessRuntime::window_info(const std::string& label) const {
    std::lock_guard lk(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    // A copy, so the caller can use it after the lock is gone and the window destroyed.
    return it->second.second;
}

// Takes the lock itself, so callers must not hold it. An empty queue gives null, just as a queued
// null does.
json HeadlessRuntime::next_answer() {
    std::lock_guard lk(mu_);
    if (answers_.empty()) return json();
    json a = std::move(answers_.front());
    answers_.pop_front();
    return a;
}

void HeadlessRuntime::print_to_pdf(const std::string&, const std::string&, std::function<void(result<void>)> done) {
    done(fail("Printing to PDF needs the desktop window; the bridge host has none."));
}

void HeadlessRuntime::message_box(const MessageBoxSpec& spec, std::function<void(std::string)> done) {
    json answer = next_answer();
    {
        // Logged before done() is called, so a callback that reads the log finds this dialog in
        // it.
        std::lock_guard lk(mu_);
        log_.push_back({{"type", "message"},
                        {"title", spec.title},
                        {"message", spec.message},
                        {"kind", spec.kind},
                        {"buttons", spec.buttons},
                        {"okLabel", spec.ok_label},
                        {"cancelLabel", spec.cancel_label},
                        {"window", spec.window_label}});
    }
    // Any string is passed on without comparing it with the box's buttons; null or another type
    // falls back to the OK label.
    done(answer.is_string() ? answer.get<std::string>() : spec.ok_label);
}

void HeadlessRuntime::file_dialog(const FileDialogSpec& spec,
                                  std::function<void(std::optional<std::vector<std::string>>)> done) {
    json answer = next_answer();
    {
        std::lock_guard lk(mu_);
        json filters = json::array();
        for (const auto& f : spec.filters)
            filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
        log_.push_back({{"type", spec.save ? "save" : "open"},
                        {"multiple", spec.multiple},
                        {"directory", spec.directory},
                        {"title", spec.title},
                        {"defaultPath", spec.default_path},
                        {"filters", filters},
                        {"window", spec.window_label}});
    }
    // A single path becomes a list of one, whether or not the dialog allows several.
    if (answer.is_string()) return done(std::vector<std::string>{answer.get<std::string>()});
    // Entries that are not strings are dropped: ["/a", 1, "/b"] gives "/a" and "/b". An empty
    // array gives an empty list, which is not the same as the cancel below.
    if (answer.is_array()) {
        std::vector<std::string> paths;
        for (const auto& p : answer)
            if (p.is_string()) paths.push_back(p.get<std::string>());
        return done(paths);
    }
    done(std::nullopt);
}

void HeadlessRuntime::queue_dialog_answer(json answer) {
    std::lock_guard lk(mu_);
    answers_.push_back(std::move(answer));
}

json HeadlessRuntime::dialog_log() const {
    std::lock_guard lk(mu_);
    return log_;
}

json HeadlessRuntime::windows_json() const {
    std::lock_guard lk(mu_);
    json out = json::array();
    // The title comes from the WindowInfo, the other values from the spec the window was made
    // with.
    for (const auto& [label, w] : windows_) {
        const auto& s = w.first;
        out.push_back({{"label", label},
                       {"url", s.url},
                       {"title", w.second.title},
                       {"width", s.width},
                       {"height", s.height},
                       {"resizable", s.resizable},
                       {"center", s.center}});
    }
    return out;
}

}  // namespace selvane::host
