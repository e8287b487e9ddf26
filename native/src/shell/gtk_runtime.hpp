// The desktop window runtime: GTK 3 windows hosting WebKitGTK 4.1 web views,
// the app's private scheme (embedded web files + the page's command bridge),
// the local-file scheme, and native dialogs. All gtk_/webkit_ calls of the
// program live in this folder.
//
// Thread-safety: dispatch() and push() may be called from any thread; every
// other member runs on the main thread (the GTK thread).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/context.hpp"
#include "app/paths.hpp"
#include "bridge/body_parts.hpp"
#include "bridge/router.hpp"
#include "bridge/window_runtime.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitAutomationSession WebKitAutomationSession;
typedef struct _WebKitUserScript WebKitUserScript;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCValue JSCValue;

namespace selvane::shell {

struct ShellOptions {
    bool automation = false;  // WebKitWebDriver may drive the windows
    bool dev = false;         // load the web dev server instead of the embedded files
};

class GtkRuntime : public WindowRuntime {
public:
    GtkRuntime(const AppContext& context, ShellOptions options);
    ~GtkRuntime() override;
    GtkRuntime(const GtkRuntime&) = delete;
    GtkRuntime& operator=(const GtkRuntime&) = delete;

    // Sets up the web context (data folders, schemes, bridge script). Needs GTK
    // initialised and the router that answers the page's calls.
    result<void> start(GtkApplication* app, Router& router);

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

    // Brings window `label` to the front (a second launch asks for it).
    void present(const std::string& label);
    // The address a window spec's url loads.
    std::string resolve_url(const std::string& url) const;

private:
    struct Window {
        std::string label;
        GtkWidget* window = nullptr;
        WebKitWebView* view = nullptr;
    };

    static void on_app_scheme(WebKitURISchemeRequest* request, void* self);
    static void on_file_scheme(WebKitURISchemeRequest* request, void* self);
    static void on_automation_started(WebKitWebContext* ctx, WebKitAutomationSession* session, void* self);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession* session, void* self);

    void serve_ipc(WebKitURISchemeRequest* request, const std::string& method, const std::string& path);
    void serve_asset_request(WebKitURISchemeRequest* request, const std::string& method, const std::string& path);
    std::string label_of(WebKitWebView* view) const;
    bool on_close_request(const std::string& label);
    // Ctrl+Q: the main window's close request (the page saves, then destroys it), then the app ends.
    void request_quit();
    void forget(const std::string& label);
    void forget_listeners(WebKitWebView* view);
    std::string bridge_script() const;

    // The script-message transport of small calls (message_bridge.cpp): the call
    // token, and each window's own content manager with the bridge script and
    // handler, so a message names its window.
    void prepare_message_bridge();
    WebKitUserContentManager* window_content(const std::string& label);
    static int on_call_message(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply,
                               void* binding);

    const AppContext& context_;
    ShellOptions options_;
    AppPaths paths_;
    std::string content_policy_;  // the Content-Security-Policy of the app's pages
    GtkApplication* app_ = nullptr;
    Router* router_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;
    WebKitUserScript* bridge_user_script_ = nullptr;
    std::string call_token_;
    BodyParts body_parts_;  // raw bodies the page sends in parts, until their last part
    bool floor_handler_ = false;  // test builds (they embed the test host page): floor handler, calls announced
    std::map<std::string, Window> windows_;
    bool automation_view_taken_ = false;
    bool quit_requested_ = false;
};

}  // namespace selvane::shell
