// The seam between the bridge and whatever shows windows. The desktop shell
// implements it with GTK and WebKitGTK (shell/); the bridge host implements
// it without a display, answering dialogs from a scripted queue.
//
// Thread-safety: dispatch() and push() may be called from any thread; every
// other member is called on the main thread only (use dispatch to get there).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/invoke.hpp"

namespace selvane {

struct WindowSpec {
    std::string label;
    std::string url;  // app-relative ("index.html") or a full web address
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool resizable = true;
    bool center = false;
};

struct WindowInfo {
    std::string label;
    std::string title;
    int x = 0, y = 0;          // outer position
    int width = 0, height = 0;  // inner size
    bool visible = true, focused = false, maximized = false, minimized = false, fullscreen = false;
    bool resizable = true, decorated = true;
    double scale_factor = 1.0;
};

struct MessageBoxSpec {
    std::string title;
    std::string message;
    std::string kind;     // "info", "warning", "error"
    std::string buttons;  // "Ok", "OkCancel", or "OkCancelCustom" (labels named by the page)
    std::string ok_label = "Ok";
    std::string cancel_label;  // empty: the box has the one button only
    std::string window_label;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct FileDialogSpec {
    bool save = false;
    bool multiple = false;
    bool directory = false;
    std::string title;
    std::string default_path;
    std::vector<FileFilter> filters;
    std::string window_label;
};

class WindowRuntime {
public:
    virtual ~WindowRuntime() = default;

    // Runs fn on the main thread, soon. Callable from any thread.
    virtual void dispatch(std::function<void()> fn) = 0;
    // Delivers a message to the bridge client of the page in window `label`
    // (every window when empty). Callable from any thread.
    virtual void push(const std::string& label, const json& message) = 0;

    virtual result<void> create_window(const WindowSpec& spec) = 0;
    // Destroys the window without a close request.
    virtual result<void> destroy_window(const std::string& label) = 0;
    virtual std::vector<std::string> window_labels() const = 0;
    virtual std::optional<WindowInfo> window_info(const std::string& label) const = 0;

    // Non-modal message box; done receives the pressed button's label. Escape
    // and closing the box count as the cancel button (the only button when
    // there is none).
    virtual void message_box(const MessageBoxSpec& spec, std::function<void(std::string)> done) = 0;
    // Open or save dialog; done receives the chosen paths, or nullopt when cancelled.
    virtual void file_dialog(const FileDialogSpec& spec,
                             std::function<void(std::optional<std::vector<std::string>>)> done) = 0;

    // Lays out a whole HTML page in a view that is never shown (no script runs
    // in it, it never navigates) and prints it to a PDF file at `pdf_path`, an
    // app-private file. done gets exactly one answer.
    virtual void print_to_pdf(const std::string& html, const std::string& pdf_path,
                              std::function<void(result<void>)> done) = 0;

    // Ends the event loop (after the current dispatch).
    virtual void quit() = 0;
};

// The labels plugin:dialog|message answers; the page compares answers with
// the same texts (DIALOG_OK_LABEL in src/platform/commands.ts).
inline constexpr const char* kDialogOkLabel = "Ok";
inline constexpr const char* kDialogCancelLabel = "Cancel";

}  // namespace selvane
