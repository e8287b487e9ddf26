/*
 * Builds the app's GTK windows, each around a WebKitGTK view, and answers the requests their pages
 * make. start() has to succeed before create_window(): it makes the web context, the two private
 * schemes and the bridge script. A page's POST below kIpcPrefix becomes a call for the router,
 * whose answer comes back to the main loop before the request is finished; messages the other way
 * go through push(). windows_ maps labels to live windows: create_window() adds an entry, and the
 * window's destroy signal removes it through forget(), whichever way the window was closed.
 */
#include "shell/gtk_runtime.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/build_context.hpp"
#include "assets/asset_table.hpp"
#include "assets/file_scheme.hpp"
#include "bridge/launch_links.hpp"
#include "ipc_bridge_js.hpp"
#include "families/shell_open.hpp"
#include "shell/content_policy.hpp"
#include "shell/ipc_origin.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/pdf_print.hpp"

namespace selvane::shell {
namespace {

// Paths that start with this go to the command bridge, the rest to the embedded files, so an
// embedded file below this folder could not be reached.
constexpr const char kIpcPrefix[] = "/__ipc/";

// Work handed to the main loop.
struct MainCall {
    // Held by value: whatever fn captured lives until free_main_call deletes the struct.
    std::function<void()> fn;
};
// G_SOURCE_REMOVE makes the call run once; G_SOURCE_CONTINUE would repeat it on every turn of the
// loop.
gboolean run_main_call(gpointer p) {
    static_cast<MainCall*>(p)->fn();
    return G_SOURCE_REMOVE;
}
// GLib calls this as the destroy notify once the call has run, so nobody else may delete the
// MainCall.
void free_main_call(gpointer p) { delete static_cast<MainCall*>(p); }

// Runs fn on the main thread: at once when already there, else through the loop.
void on_main(std::function<void()> fn) {
    // The null context is the default one, which the GTK loop runs. Because fn may run before this
    // returns, a caller must not hold anything fn needs; dispatch() is the variant that defers
    // even on the main thread.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_main_call, new MainCall{std::move(fn)},
                               free_main_call);
}

// The path of a URI, still percent-encoded, without query or fragment.
std::string raw_path(const char* uri) {
    std::string u = uri ? uri : "";
    auto scheme_end = u.find("://");
    if (scheme_end == std::string::npos) return "/";
    auto start = u.find('/', scheme_end + 3);
    if (start == std::string::npos) return "/";
    auto end = u.find_first_of("?#", start);
    return u.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Header names are lower-cased, so look them up as "content-type" or "range". When a name comes
// more than once, the last value replaces the earlier ones.
std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
    std::map<std::string, std::string> out;
    SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
    if (!h) return out;
    soup_message_headers_foreach(
        h,
        [](const char* name, const char* value, gpointer data) {
            // name belongs to libsoup, so the lower-casing works on a copy. The lambda takes
            // unsigned char because std::tolower is undefined for negative char values.
            std::string n = name;
            std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
            (*static_cast<std::map<std::string, std::string>*>(data))[n] = value;
        },
        &out);
    return out;
}

// Falls back to GET when WebKit reports no method, so callers can compare the result without a
// null check.
std::string method_of(WebKitURISchemeRequest* request) {
    const char* m = webkit_uri_scheme_request_get_http_method(request);
    return m ? m : "GET";
}

// Reads the whole body into memory with blocking reads, on the thread that handles the request. A
// request without a body gives an empty result, which serve_ipc takes as a call without arguments.
bytes read_body(WebKitURISchemeRequest* request) {
    bytes out;
    GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
    if (!in) return out;
    std::uint8_t buf[64 * 1024];
    for (;;) {
        // One read may return less than the buffer holds, so only n bytes are appended and the
        // loop goes on. A body of 150,000 bytes takes at least three reads of up to 65,536.
        gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    // WebKit hands over a reference of its own with the stream, so it is released here.
    g_object_unref(in);
    return out;
}

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Sends one complete answer and takes the body over. Call it once for a request, on the main
// thread; serve_ipc gets there through on_main when a command answers from elsewhere.
void finish(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& type, bytes body,
            const HeaderList& headers = {}) {
    // The vector moves to the heap so that WebKit can read it after this function has returned.
    // The GBytes deletes it when its last reference goes, which avoids copying a large body.
    auto* owned = new bytes(std::move(body));
    GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<bytes*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The type is set on the response and again in the header list, so a page that reads the
    // headers of a fetch finds it there too.
    soup_message_headers_replace(h, "Content-Type", type.c_str());
    // Replace, not append: an entry in headers wins over one already set, and a name given twice
    // keeps its last value.
    for (const auto& [name, value] : headers) soup_message_headers_replace(h, name.c_str(), value.c_str());
    // The response takes ownership of h, so h is not released below, unlike the three objects this
    // function still holds references to.
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
}

bytes text_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

// Plain-text refusal for the embedded files and the local files; the command bridge answers its
// errors as JSON instead.
void finish_error(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& text) {
    finish(request, status, reason, "text/plain; charset=utf-8", text_bytes(text));
}

// A clicked link that leaves the window's origins opens with the system's
// handler, under the same rules as plugin:shell|open.
void open_outside(const std::string& uri) {
    // Built on the first call and kept, since the pattern does not change while the app runs.
    static const OpenPattern pattern(kShellOpenPattern);
    auto checked = pattern.check(uri);
    // Two kinds pass: web addresses, and mail or telephone addresses whose query
    // mail_query_allowed accepts. Any other kind the pattern recognises is turned down here, even
    // though check() succeeded.
    if (!checked || (checked->kind != OpenKind::WebUrl && checked->kind != OpenKind::MailOrTel) ||
        (checked->kind == OpenKind::MailOrTel && !mail_query_allowed(uri))) {
        std::fprintf(stderr, "[shell] a link to an address the opener does not take was not followed\n");
        return;
    }
    // Must start as null: GLib fills it in only on failure and expects no earlier error in it.
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        // The address stays out of the log: links may carry tokens.
        std::fprintf(stderr, "[shell] the system handler failed: %s\n", error ? error->message : "no handler");
        if (error) g_error_free(error);
    }
}

// Returning FALSE leaves the decision to WebKit's default handling; TRUE says it was made here, so
// each TRUE follows a call to webkit_policy_decision_ignore. origins is the list create_window()
// attached to the view.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer origins) {
    // Decisions about new windows and about responses keep WebKit's default.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw ? raw : "";
    // Both conditions count: a script can click a link by itself, and without a user gesture that
    // must not start a program outside the app.
    const bool link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                            webkit_navigation_action_is_user_gesture(action);
    switch (decide_navigation(uri, *static_cast<const std::vector<std::string>*>(origins), link_click)) {
        case NavigationVerdict::Allow:
            return FALSE;  // WebKit goes on as usual
        case NavigationVerdict::OpenOutside:
            // The view stays where it is; the address goes to the system's handler instead of
            // loading here.
            webkit_policy_decision_ignore(decision);
            open_outside(uri);
            return TRUE;
        case NavigationVerdict::Refuse:
            break;
    }
    std::fprintf(stderr, "[shell] a navigation away from the app was refused\n");
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Judges the page the view shows by its address. push(), the window title and the local-file
// scheme rely on it to keep remote pages out. A null view, or one that has loaded nothing, is not
// an app page.
bool is_app_page(WebKitWebView* view) {
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    if (!uri) return false;
    auto origin = std::string(uri).substr(0, std::string(uri).find('/', std::string(uri).find("://") + 3));
    return is_app_origin(origin);
}

// "*.[pP][dD][fF]": GTK's patterns are case-sensitive.
std::string any_case_pattern(const std::string& ext) {
    // Letters become a two-letter set and other characters stay as they are: "mp3" gives
    // "*.[mM][pP]3".
    std::string p = "*.";
    for (unsigned char c : ext) {
        if (std::isalpha(c)) {
            p += '[';
            p += static_cast<char>(std::tolower(c));
            p += static_cast<char>(std::toupper(c));
            p += ']';
        } else {
            p += static_cast<char>(c);
        }
    }
    return p;
}

}  // namespace

// Only stores its arguments. Everything that needs GTK or can fail waits for start(), which can
// report a reason.
GtkRuntime::GtkRuntime(const AppContext& context, ShellOptions options) : context_(context), options_(options) {}

// start() can fail before it has made either object, so each one is checked.
GtkRuntime::~GtkRuntime() {
    if (bridge_user_script_) webkit_user_script_unref(bridge_user_script_);
    if (web_context_) g_object_unref(web_context_);
}

// Fills the placeholders of the embedded script. Each value goes in as JSON, which is also a
// JavaScript literal, so quotes and backslashes in it arrive escaped.
std::string GtkRuntime::bridge_script() const {
    // The script compares its page's origin with this list. The dev server joins only under --dev,
    // and only when its configured address has a readable origin.
    json origins = json::array({kAppOrigin});
    if (options_.dev) {
        if (auto o = url_origin(context_.config.dev_url)) origins.push_back(*o);
    }
    std::string s = kIpcBridgeJs;
    // Replaces every occurrence and searches from the start each time, so a value must not contain
    // its own token or the loop would not end.
    auto replace = [&](const std::string& token, const std::string& value) {
        for (std::size_t at; (at = s.find(token)) != std::string::npos;) s.replace(at, token.size(), value);
    };
    replace("__SELVANE_ORIGINS__", origins.dump());
    // The token and the floor_handler_ flag are read as they stand at this moment; a value set
    // after this call would not reach the script.
    replace("__SELVANE_CALL_TOKEN__", json(call_token_).dump());
    replace("__SELVANE_OBSERVE_CALLS__", floor_handler_ ? "true" : "false");
    replace("__SELVANE_IPC_BASE__", json(std::string(kAppOrigin) + kIpcPrefix).dump());
    replace("__SELVANE_FILE_BASE__", json(std::string(kFileScheme) + "://localhost/").dump());
    // The deployment's cloud address and key, the maker's site and the research services, as
    // ASCII-only JSON (nothing in them can end the string or the script).
    const json runtime = {{"cloudUrl", context_.deployment.cloud_url},
                          {"cloudAnonKey", context_.deployment.anon_key},
                          {"siteUrl", context_.deployment.site_url},
                          {"services", context_.deployment.research_services}};
    replace("__SELVANE_RUNTIME_SETTINGS__", runtime.dump(-1, ' ', true, json::error_handler_t::replace));
    return s;
}

// Call once, before the first window. The order inside matters: the policy and the schemes must be
// in place before a page can ask for anything, and prepare_message_bridge() runs before the script
// text is built.
result<void> GtkRuntime::start(GtkApplication* app, Router& router) {
    app_ = app;
    router_ = &router;
    paths_ = AppPaths::for_identifier(context_.config.identifier);
    ContentPolicyOrigins policy;
    policy.file_scheme = kFileScheme;
    // An address without a readable origin leaves policy.cloud empty, and content_security_policy
    // skips empty entries.
    if (auto o = url_origin(context_.deployment.cloud_url)) policy.cloud = *o;
    for (const auto& [name, url] : context_.deployment.research_services) {
        // A service whose address cannot be read is left out of the policy instead of failing the
        // start. The icon service goes to the picture sources, the others to those the page may
        // fetch from.
        auto o = url_origin(url);
        if (!o) continue;
        (name == "faviconUrl" ? policy.pictures : policy.services).push_back(*o);
    }
    content_policy_ = content_security_policy(policy);

    // Browser storage, caches and cookies persist below the app's own folders.
    const std::string data_dir = paths_.local_data_dir + "/webview";
    // Only the data folder is created below, because start-up depends on it; the cache path is
    // just handed to WebKit.
    const std::string cache_dir = paths_.cache_dir + "/webview";
    // Succeeds when the folder already exists. Mode 0700 keeps cookies and stored data unreadable
    // for other users, and applies only to folders this call creates.
    if (g_mkdir_with_parents(data_dir.c_str(), 0700) != 0)
        return fail("could not create the web view's data folder " + data_dir);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                     "base-cache-directory", cache_dir.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(data);
    // The web context keeps its own reference to the manager.
    g_object_unref(data);
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(web_context_),
                                                 (data_dir + "/cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    for (const char* scheme : {kAppScheme, kFileScheme}) {
        // A secure scheme gives its pages the browser features that need a secure context and
        // avoids mixed-content blocking when they reach https addresses.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        // The two schemes are different origins, so a page's fetch of a local file is a CORS
        // request, which WebKit allows only to schemes registered for it. on_file_scheme then adds
        // the matching header.
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    // The handlers receive this as a plain pointer, and nothing is told when the context goes. The
    // runtime therefore has to stay at the same address for as long as pages can make requests.
    webkit_web_context_register_uri_scheme(web_context_, kAppScheme, reinterpret_cast<WebKitURISchemeRequestCallback>(on_app_scheme), this, nullptr);
    webkit_web_context_register_uri_scheme(web_context_, kFileScheme, reinterpret_cast<WebKitURISchemeRequestCallback>(on_file_scheme), this, nullptr);

    if (options_.automation) {
        // WebKit permits automation in one web context at a time, and without this a WebDriver
        // client cannot connect.
        webkit_web_context_set_automation_allowed(web_context_, TRUE);
        g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    // The bridge goes only into the app's own documents.
    prepare_message_bridge();
    std::vector<std::string> allow = {std::string(kAppOrigin) + "/*"};
    if (options_.dev) {
        // WebKit's URL patterns match the host without its port; the script
        // itself then checks the whole origin, port included.
        if (auto o = url_origin(context_.config.dev_url)) {
            std::string host = *o;
            if (auto colon = host.rfind(':'); colon != std::string::npos && colon > host.find("://") + 2)
                host.erase(colon);
            allow.push_back(host + "/*");
        }
    }
    // Borrows the strings in allow, which must not change from here until the script has been
    // made. WebKit finds the end of the list by the closing null.
    std::vector<const char*> allow_list;
    for (const auto& a : allow) allow_list.push_back(a.c_str());
    allow_list.push_back(nullptr);
    // Document start puts the bridge in place before the page's own scripts run. All frames are
    // covered, but only those whose address matches the allow list get it.
    WebKitUserScript* script =
        webkit_user_script_new(bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(), nullptr);
    bridge_user_script_ = script;  // each window's content manager gets it (window_content)
    return {};
}

// Callable from any thread. It queues the work even on the main thread, so fn never runs inside
// the caller; calls queued by one thread run in the order they were made.
void GtkRuntime::dispatch(std::function<void()> fn) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_main_call, new MainCall{std::move(fn)}, free_main_call);
}

// An empty label addresses every window. The text is built on the calling thread, while windows_
// is read inside the queued call, so a window that closes in between is simply no longer found.
void GtkRuntime::push(const std::string& label, const json& message) {
    // The guard in front makes the script do nothing in a document that has no bridge. Text that
    // is not valid UTF-8 gets replacement characters instead of making dump() throw.
    std::string js = "window.__SELVANE_IPC__&&window.__SELVANE_IPC__.push(" +
                     message.dump(-1, ' ', false, json::error_handler_t::replace) + ")";
    dispatch([this, label, js = std::move(js)] {
        for (auto& [l, w] : windows_) {
            if (!label.empty() && l != label) continue;
            // A window that went on to a remote page gets nothing.
            if (!is_app_page(w.view)) continue;
            // Nothing waits for the script: without a callback, its result and its errors are
            // dropped.
            webkit_web_view_evaluate_javascript(w.view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    });
}

std::string GtkRuntime::resolve_url(const std::string& url) const {
    if (url.find("://") != std::string::npos) return url;
    std::string base = options_.dev ? context_.config.dev_url : std::string(kAppOrigin);
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string rel = url;
    while (!rel.empty() && rel.front() == '/') rel.erase(rel.begin());
    return base + "/" + rel;
}

// Checks come first, so a refused call leaves nothing behind. The order afterwards is deliberate:
// the window is registered and its signals are connected before the page starts loading.
result<void> GtkRuntime::create_window(const WindowSpec& spec) {
    if (spec.label.empty()) return fail("a window needs a label");
    // The label is the key for events, pushes and calls; a second window under it would overwrite
    // the entry of the first.
    if (windows_.count(spec.label)) return fail("a window with the label " + spec.label + " already exists");

    // Developer tools are on under --dev or when SELVANE_DEVTOOLS is set, whatever its value, even
    // an empty one. SELVANE_WEB_CONSOLE works the same way for console output.
    WebKitSettings* settings = webkit_settings_new();
    g_object_set(settings, "javascript-can-access-clipboard", TRUE, "enable-developer-extras",
                 options_.dev || g_getenv("SELVANE_DEVTOOLS") != nullptr, "enable-write-console-messages-to-stdout",
                 g_getenv("SELVANE_WEB_CONSOLE") != nullptr, nullptr);
    WebKitUserContentManager* content = window_content(spec.label);
    // The context, the content manager and the automation flag can be set only while the view is
    // constructed, hence g_object_new with properties instead of setters later.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                              "user-content-manager", content, "settings", settings,
                                              "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                              nullptr));
    // The view holds its own references to both, so those of this function end here.
    g_object_unref(settings);
    g_object_unref(content);

    GtkWidget* window = gtk_application_window_new(app_);
    GtkWindow* w = GTK_WINDOW(window);
    gtk_window_set_title(w, spec.title.c_str());
    gtk_window_set_default_size(w, spec.width, spec.height);
    // One of the two is enough to set the hint; the other is then passed on as given.
    if (spec.min_width > 0 || spec.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = spec.min_width;
        geometry.min_height = spec.min_height;
        gtk_window_set_geometry_hints(w, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(w, spec.resizable);
    if (spec.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    // Without pixels the window keeps the desktop's default icon. The data is RGBA with 8 bits a
    // channel and no padding, so a row of 64 pixels takes 64 * 4 = 256 bytes.
    if (const WindowIcon& icon = context_.icon; !icon.rgba.empty()) {
        // The context outlives every window, so the pixbuf may borrow its pixels.
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                     icon.width * 4, nullptr, nullptr);
        gtk_window_set_icon(w, pixbuf);
        g_object_unref(pixbuf);
    }
    // The container takes over the new view's floating reference, so from here the view lives and
    // dies with its window.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    // Entered before the page loads, so that label_of() can name the window when the first command
    // arrives. The pointers own nothing; forget() drops the entry when GTK destroys the window.
    windows_[spec.label] = Window{spec.label, window, view};
    // The window carries its own copy of the label. The destroy handler passes it to forget() by
    // reference, and it stays valid while forget() erases the map entry with its key.
    auto* label = new std::string(spec.label);
    g_object_set_data_full(G_OBJECT(window), "selvane-label", label, [](gpointer p) { delete static_cast<std::string*>(p); });
    // Sent for the close button and the window manager's close. TRUE stops GTK from destroying the
    // window, which gives the page time to save.
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* win, GdkEvent*, gpointer self) -> gboolean {
                         auto* l = static_cast<std::string*>(g_object_get_data(G_OBJECT(win), "selvane-label"));
                         return static_cast<GtkRuntime*>(self)->on_close_request(*l) ? TRUE : FALSE;
                     }),
                     this);
    // Runs on every way out, whether the user, a command, the page or automation closed the
    // window, and so is the one place that tidies up.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* win, gpointer self) {
                         auto* l = static_cast<std::string*>(g_object_get_data(G_OBJECT(win), "selvane-label"));
                         if (l) static_cast<GtkRuntime*>(self)->forget(*l);
                     }),
                     this);
    // A new document starts without listeners. Those of the page it replaced,
    // or of a web process that ended, would hear nothing, yet a close request
    // would still wait for them and the window could never be closed.
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer self) {
                         // Commit is the moment the new document replaces the old one. Clearing
                         // earlier would drop listeners of a page that stays when the load fails;
                         // clearing at the end would drop those the new page has just added.
                         if (event == WEBKIT_LOAD_COMMITTED)
                             static_cast<GtkRuntime*>(self)->forget_listeners(v);
                     }),
                     this);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer self) {
                         static_cast<GtkRuntime*>(self)->forget_listeners(v);
                     }),
                     this);
    // Ctrl+Q quits from any window, through the main window's close request,
    // so the page saves first as it does for the close button.
    g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer self) -> gboolean {
                         // The mask leaves out Caps Lock and Num Lock, and the key is lower-cased,
                         // so the shortcut works with either on. Ctrl+Shift+Q does not match,
                         // because the modifiers must be Control alone.
                         const guint mods = key->state & gtk_accelerator_get_default_mod_mask();
                         if (mods != GDK_CONTROL_MASK || gdk_keyval_to_lower(key->keyval) != GDK_KEY_q) return FALSE;
                         static_cast<GtkRuntime*>(self)->request_quit();
                         return TRUE;
                     }),
                     this);
    // The main window is named after what its page shows: the page's title,
    // or the configured one while the page has none (or another site shows).
    if (spec.label == "main") {
        // A copy kept on the view, because spec is gone by the time the title changes.
        g_object_set_data_full(G_OBJECT(view), "selvane-title", new std::string(spec.title),
                               [](gpointer p) { delete static_cast<std::string*>(p); });
        g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer win) {
                             const char* page = webkit_web_view_get_title(v);
                             const auto* fallback = static_cast<const std::string*>(g_object_get_data(G_OBJECT(v), "selvane-title"));
                             // An empty title counts as none, so the window's title bar does not
                             // go blank.
                             const bool own = page && *page && is_app_page(v);
                             gtk_window_set_title(GTK_WINDOW(win), own ? page : fallback->c_str());
                         }),
                         window);
    }
    // The page (or an automation client) closing its view closes the window.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                         // The view may already be out of its window, in which case its topmost
                         // widget is not a window and nothing is destroyed.
                         if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(v)); GTK_IS_WINDOW(top))
                             gtk_widget_destroy(top);
                     }),
                     nullptr);

    // The window stays on the app's origin and on the origin it was opened at.
    const std::string start = resolve_url(spec.url);
    // The vector belongs to the view and lives as long as it does, which keeps the bare pointer
    // given to decide-policy valid. Entries may repeat, as when a --dev window opens at the dev
    // server; that changes nothing.
    auto* origins = new std::vector<std::string>{kAppOrigin};
    if (options_.dev)
        if (auto o = url_origin(context_.config.dev_url)) origins->push_back(navigation_origin(*o));
    // Only web origins are added. A start address on the app's own scheme is covered by the first
    // entry.
    if (auto o = navigation_origin(start); !o.empty() && (o.rfind("http://", 0) == 0 || o.rfind("https://", 0) == 0))
        origins->push_back(o);
    g_object_set_data_full(G_OBJECT(view), "selvane-origins", origins,
                           [](gpointer p) { delete static_cast<std::vector<std::string>*>(p); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), origins);

    // Last, after decide-policy is connected, so the very first navigation is checked like later
    // ones.
    webkit_web_view_load_uri(view, start.c_str());
    gtk_widget_show_all(window);
    return {};
}

// True means the window has to stay for now. Only "main" asks its page, and only when the page
// listens; other windows, or a main page that has not registered yet, close at once.
bool GtkRuntime::on_close_request(const std::string& label) {
    if (label == "main" && router_ && router_->events().listener_count(kCloseRequestedEvent) > 0) {
        router_->events().emit(kCloseRequestedEvent, nullptr, "main");
        return true;  // the page saves, then destroys the window itself
    }
    return false;
}

// With a listening page this returns before anything has closed: the page saves, destroys the
// window, and forget() completes the quit.
void GtkRuntime::request_quit() {
    auto it = windows_.find("main");
    if (it == windows_.end()) {
        quit();
        return;
    }
    // Set before the destroy below, which runs forget() before it returns; forget() looks at the
    // flag to decide whether to quit.
    quit_requested_ = true;
    if (!on_close_request("main")) gtk_widget_destroy(it->second.window);
}

// Drops what the window's old document had registered but keeps the window itself, unlike
// forget(). A view that is not in windows_ has no label and is passed over.
void GtkRuntime::forget_listeners(WebKitWebView* view) {
    const std::string label = label_of(view);
    if (!label.empty() && router_) router_->events().forget_window(label);
}

// Called from the destroy signal, when the widgets are already going away, so it must not touch
// them.
void GtkRuntime::forget(const std::string& label) {
    windows_.erase(label);
    if (router_) router_->events().forget_window(label);
    // A quit asked for closes the other windows too once the main one has gone.
    if (label == "main" && quit_requested_) quit();
}

// Closes without asking the page: gtk_widget_destroy sends no delete-event, so a page that has
// saved can close its window without being asked again. The map entry goes through the destroy
// signal, not here.
result<void> GtkRuntime::destroy_window(const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return fail("window not found: " + label);
    gtk_widget_destroy(it->second.window);
    return {};
}

// A label without a window is ignored, as the window may have closed in the meantime.
void GtkRuntime::present(const std::string& label) {
    auto it = windows_.find(label);
    if (it != windows_.end()) gtk_window_present(GTK_WINDOW(it->second.window));
}

std::vector<std::string> GtkRuntime::window_labels() const {
    std::vector<std::string> out;
    for (const auto& [l, w] : windows_) out.push_back(l);
    return out;
}

// A snapshot taken from GTK at the time of the call; an unknown label gives no value, not an empty
// record.
std::optional<WindowInfo> GtkRuntime::window_info(const std::string& label) const {
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    GtkWindow* w = GTK_WINDOW(it->second.window);
    WindowInfo info;
    info.label = label;
    // GTK returns null for a window without a title, which a std::string cannot be built from.
    info.title = gtk_window_get_title(w) ? gtk_window_get_title(w) : "";
    gtk_window_get_position(w, &info.x, &info.y);
    gtk_window_get_size(w, &info.width, &info.height);
    info.visible = gtk_widget_get_visible(it->second.window);
    info.focused = gtk_window_is_active(w);
    info.maximized = gtk_window_is_maximized(w);
    // There is no GdkWindow before the widget is realised; minimized and fullscreen then keep
    // their defaults.
    if (GdkWindow* gw = gtk_widget_get_window(it->second.window)) {
        const GdkWindowState state = gdk_window_get_state(gw);
        info.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
        info.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
    }
    info.resizable = gtk_window_get_resizable(w);
    info.decorated = gtk_window_get_decorated(w);
    // GTK gives the sizes above in logical pixels: a width of 800 at a factor of 2 covers 1600
    // pixels of the screen.
    info.scale_factor = gtk_widget_get_scale_factor(it->second.window);
    return info;
}

// Returns at once; done gets the label of the chosen button later, from the main loop.
void GtkRuntime::message_box(const MessageBoxSpec& spec, std::function<void(std::string)> done) {
    GtkWindow* parent = nullptr;
    // No label means the main window. If the window is not there, the box opens without a parent.
    auto it = windows_.find(spec.window_label.empty() ? "main" : spec.window_label);
    if (it != windows_.end()) parent = GTK_WINDOW(it->second.window);
    // A kind other than "warning" or "error" shows as information.
    GtkMessageType type = GTK_MESSAGE_INFO;
    if (spec.kind == "warning") type = GTK_MESSAGE_WARNING;
    if (spec.kind == "error") type = GTK_MESSAGE_ERROR;
    // The message goes in through "%s", so a percent sign in it is shown and not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_NONE, "%s",
                                               spec.message.c_str());
    // An untitled box (the page's alert) carries the app's name.
    gtk_window_set_title(GTK_WINDOW(dialog),
                         (spec.title.empty() ? context_.config.product_name : spec.title).c_str());
    // Cancel first, the action last (GNOME's order); Escape, the close
    // button and a destroyed parent answer Cancel.
    const bool cancel = !spec.cancel_label.empty();
    if (cancel) gtk_dialog_add_button(GTK_DIALOG(dialog), spec.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), spec.ok_label.c_str(), GTK_RESPONSE_OK);
    // One answer, given when the box goes away: the pressed button, or Cancel
    // when it went without one (its window closed under it).
    struct Pending {
        // Moved out of the struct before it is called, so it can run only once.
        std::function<void(std::string)> done;
        std::string ok, cancel;
        bool accepted = false;
    };
    auto* pending = new Pending{std::move(done), spec.ok_label, spec.cancel_label};
    // Only notes the answer and destroys the box; the destroy handler delivers it. Escape and the
    // close button send other response codes, so accepted stays false.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                         static_cast<Pending*>(p)->accepted = response == GTK_RESPONSE_OK;
                         gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     pending);
    // Destroy can be signalled more than once for a widget, so done is emptied before the call.
    // The struct is deleted with the signal connection, after its last possible use.
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
            auto* pend = static_cast<Pending*>(p);
            auto fn = std::move(pend->done);
            pend->done = nullptr;
            // With the buttons "Delete" and "Keep", where "Keep" cancels, Escape answers "Keep". A
            // box with only "OK" has no cancel label and answers "OK" however it is closed.
            if (fn) fn(pend->accepted || pend->cancel.empty() ? pend->ok : pend->cancel);
        }),
        pending, +[](gpointer p, GClosure*) { delete static_cast<Pending*>(p); }, GConnectFlags(0));
    if (options_.automation) {
        // The buttons as shown, left to right, one label a line, for the
        // end-to-end tests to read through X (_SELVANE_BUTTONS).
        std::string shown;
        for (gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK})
            if (GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response))
                shown += std::string(shown.empty() ? "" : "\n") + gtk_button_get_label(GTK_BUTTON(b));
        // The property sits on the X window, which exists only after realising. Doing this before
        // the box is shown means a test that sees the box can already read its buttons.
        gtk_widget_realize(dialog);
        gdk_property_change(gtk_widget_get_window(dialog), gdk_atom_intern_static_string("_SELVANE_BUTTONS"),
                            gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                            reinterpret_cast<const guchar*>(shown.data()), static_cast<gint>(shown.size()));
    }
    gtk_widget_show(dialog);
}

// Returns at once. done later gets the chosen paths, or no value when the user cancelled.
void GtkRuntime::file_dialog(const FileDialogSpec& spec,
                             std::function<void(std::optional<std::vector<std::string>>)> done) {
    GtkWindow* parent = nullptr;
    auto it = windows_.find(spec.window_label.empty() ? "main" : spec.window_label);
    if (it != windows_.end()) parent = GTK_WINDOW(it->second.window);
    // Saving wins over directory when both are set.
    const GtkFileChooserAction action = spec.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : spec.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = !spec.title.empty() ? spec.title : spec.save ? "Save" : "Open";
    GtkFileChooserNative* native = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    // A save dialog names one file, so multiple is ignored there.
    gtk_file_chooser_set_select_multiple(chooser, spec.multiple && !spec.save);
    if (spec.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!spec.default_path.empty()) {
        const std::string& p = spec.default_path;
        // An existing folder is opened as it is. Otherwise "/tmp/out.pdf" opens "/tmp" and, when
        // saving, suggests "out.pdf". A relative path counts only when saving; an open dialog
        // ignores it.
        if (g_path_is_absolute(p.c_str())) {
            if (g_file_test(p.c_str(), G_FILE_TEST_IS_DIR)) {
                gtk_file_chooser_set_current_folder(chooser, p.c_str());
            } else {
                gchar* dir = g_path_get_dirname(p.c_str());
                gchar* base = g_path_get_basename(p.c_str());
                gtk_file_chooser_set_current_folder(chooser, dir);
                if (spec.save) gtk_file_chooser_set_current_name(chooser, base);
                g_free(dir);
                g_free(base);
            }
        } else if (spec.save) {
            // A bare name is saved in the Downloads folder unless the user goes elsewhere.
            const std::string& folder =
                g_file_test(paths_.download_dir.c_str(), G_FILE_TEST_IS_DIR) ? paths_.download_dir : paths_.home;
            // With neither a Downloads folder nor a home folder known, the dialog starts where GTK
            // chooses.
            if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
            gtk_file_chooser_set_current_name(chooser, p.c_str());
        }
    }
    for (const auto& f : spec.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    using Done = std::function<void(std::optional<std::vector<std::string>>)>;
    // On the heap because the dialog outlasts this call; the response handler takes it over and
    // deletes it.
    auto* pending = new Done(std::move(done));
    g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer p) {
                         std::unique_ptr<Done> fn(static_cast<Done*>(p));
                         // Stays without a value unless the user accepts, which lets the caller
                         // tell a cancelled dialog from an accepted one.
                         std::optional<std::vector<std::string>> chosen;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             chosen.emplace();
                             GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                             for (GSList* n = names; n; n = n->next) chosen->push_back(static_cast<char*>(n->data));
                             // GTK hands over the list and each name in it, so both are freed
                             // after the copies are made.
                             g_slist_free_full(names, g_free);
                         }
                         // Releases the reference kept since the dialog was created; nothing else
                         // in this function holds one. It goes before the callback, which may open
                         // the next dialog.
                         g_object_unref(d);
                         if (*fn) (*fn)(std::move(chosen));
                     }),
                     pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void GtkRuntime::print_to_pdf(const std::string& html, const std::string& pdf_path,
                              std::function<void(result<void>)> done) {
    // Uses the web context made in start(), so start() must have succeeded first.
    print_html_to_pdf(web_context_, html, pdf_path, std::move(done));
}

void GtkRuntime::quit() {
    // Ends the main loop without close requests to the windows, so pages get no chance to save.
    // request_quit() is the way that asks first.
    if (app_) g_application_quit(G_APPLICATION(app_));
}

// Finds the caller's label from the view itself, not from anything the page says. An unknown view
// gives an empty label.
std::string GtkRuntime::label_of(WebKitWebView* view) const {
    for (const auto& [l, w] : windows_)
        if (w.view == view) return l;
    return {};
}

// --- the app's private scheme: embedded files and the command bridge ---

void GtkRuntime::on_app_scheme(WebKitURISchemeRequest* request, void* self) {
    // Static because WebKit takes a plain function; self is the pointer registered in start(). The
    // HTTP method is checked in the two handlers, since each accepts different ones.
    auto* rt = static_cast<GtkRuntime*>(self);
    const std::string method = method_of(request);
    const std::string path = raw_path(webkit_uri_scheme_request_get_uri(request));
    if (path.rfind(kIpcPrefix, 0) == 0) {
        rt->serve_ipc(request, method, path);
    } else {
        rt->serve_asset_request(request, method, path);
    }
}

void GtkRuntime::serve_asset_request(WebKitURISchemeRequest* request, const std::string& method,
                                     const std::string& path) {
    if (method != "GET" && method != "HEAD") {
        finish_error(request, 405, "Method Not Allowed", "The app's files are read with GET.");
        return;
    }
    // Without an asset table every path is answered with 404.
    auto r = context_.assets ? serve_asset(*context_.assets, path) : std::nullopt;
    if (!r) {
        finish_error(request, 404, "Not Found", "No embedded file answers " + path);
        return;
    }
    HeaderList headers;
    // The policy governs a whole document, so it goes with the HTML; scripts, styles and pictures
    // are loaded under the policy of the page that uses them.
    if (r->media_type.rfind("text/html", 0) == 0) headers.emplace_back("Content-Security-Policy", content_policy_);
    finish(request, 200, "OK", r->media_type, std::move(r->body), headers);
}

void GtkRuntime::serve_ipc(WebKitURISchemeRequest* request, const std::string& method, const std::string& path) {
    auto headers = request_headers(request);
    // The browser's own Origin of the calling frame; the page cannot set it.
    const std::string origin = calling_origin(headers);
    // Stays empty for the app's own pages, which need no CORS headers, and for origins the app
    // does not know, whose scripts the browser then keeps from reading the answer.
    HeaderList cors;
    if (!origin.empty() && origin != kAppOrigin && is_app_origin(origin)) {
        // The web dev server (--dev) calls across origins.
        cors = {{"Access-Control-Allow-Origin", origin},
                {"Access-Control-Allow-Methods", "POST"},
                {"Access-Control-Allow-Headers", "*"},
                {"Access-Control-Expose-Headers", "Content-Type"}};
    }
    // The browser's preflight before a cross-origin call. A known foreign origin gets 204 with the
    // headers; everything else gets 403, and the browser does not send the call itself.
    if (method == "OPTIONS") {
        finish(request, cors.empty() ? 403 : 204, cors.empty() ? "Forbidden" : "No Content", "text/plain", {}, cors);
        return;
    }
    if (method != "POST") {
        finish(request, 405, "Method Not Allowed", "application/json",
               text_bytes(json("The command bridge answers POST requests only.").dump()));
        return;
    }

    Invoke call;
    // sizeof counts the closing null, so 8 - 1 = 7 characters are skipped:
    // "/__ipc/plugin%3Ashell%7Copen" gives "plugin:shell|open".
    call.command = percent_decode(std::string_view(path).substr(sizeof(kIpcPrefix) - 1));
    // Both values come from WebKit and not from the body, so a page cannot pass itself off as
    // another window.
    call.caller = Caller{label_of(webkit_uri_scheme_request_get_web_view(request)), origin};
    bytes body = read_body(request);
    const std::string type = headers.count("content-type") ? headers["content-type"] : "";
    // Compares only the start, so a type with parameters after it still counts as raw bytes.
    const bool raw = type.rfind("application/octet-stream", 0) == 0;
    // One part of a larger body (see body_parts.hpp): the call is routed once, when its last part has come.
    if (auto p = headers.find(kBodyPartHeader); p != headers.end() && raw && is_app_origin(origin)) {
        // The key joins window, origin, command and upload id, so parts of two uploads running at
        // once are not mixed. The monotonic time does not jump when the system clock is changed.
        auto part = parse_body_part(p->second);
        BodyParts::Outcome out = part ? body_parts_.add(call.caller.window_label + '\n' + origin + '\n' + call.command + '\n' +
                                                             part->upload,
                                                         *part, std::move(body), g_get_monotonic_time())
                                      : BodyParts::Outcome(part.take_error());
        if (auto* e = std::get_if<error>(&out)) {
            finish(request, 400, "Bad Request", "application/json",
                   text_bytes(json("The command bridge could not join the body's parts: " + e->text)
                                  .dump(-1, ' ', false, json::error_handler_t::replace)),
                   cors);
            return;
        }
        // More parts are to come: 202 tells the page this one was kept, and no command runs yet.
        if (std::holds_alternative<BodyParts::Taken>(out)) {
            finish(request, 202, "Accepted", "application/json", {}, cors);
            return;
        }
        // The last part gives back the joined body. The part header is removed, so the command
        // sees an ordinary call with a raw body.
        body = std::move(std::get<bytes>(out));
        headers.erase(p);
    }
    if (raw) {
        call.body = std::move(body);
    } else if (body.empty()) {
        // A command without arguments gets an empty object, the same as if the page had sent "{}".
        call.body = json::object();
    } else {
        // Not JSON, or nested too deep: the command refuses with its invalid-args text.
        decode_json_body(call, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    }
    // Moved only now, because the content type and the part header were read from it above.
    call.headers = std::move(headers);

    // The answer may come after this handler has returned, so the request needs its own reference
    // until then. The unref after finish() matches it; a Reply that is never answered would keep
    // the request alive.
    g_object_ref(request);
    Reply reply(
        [request, cors](Answer a) {
            // The reply can run on another thread, so the answer is shared with the queued call.
            // The shared pointer also keeps that lambda copyable, as std::function requires, and
            // lets the bytes be moved out of it.
            auto answer = std::make_shared<Answer>(std::move(a));
            on_main([request, cors, answer] {
                // A failed command is a 400 with its error as JSON. On success the content type
                // tells the page which kind it got: bytes as a binary body, other values as JSON.
                if (!answer->ok) {
                    finish(request, 400, "Bad Request", "application/json",
                           text_bytes(json(answer->error).dump(-1, ' ', false, json::error_handler_t::replace)), cors);
                } else if (auto* b = std::get_if<bytes>(&answer->value)) {
                    finish(request, 200, "OK", "application/octet-stream", std::move(*b), cors);
                } else {
                    finish(request, 200, "OK", "application/json",
                           text_bytes(std::get<json>(answer->value).dump(-1, ' ', false, json::error_handler_t::replace)),
                           cors);
                }
                g_object_unref(request);
            });
        },
        call.command);
    // Comes after Reply has copied call.command, because the call is moved away here.
    router_->dispatch(std::move(call), std::move(reply));
}

// --- the local-file scheme ---

void GtkRuntime::on_file_scheme(WebKitURISchemeRequest* request, void* self) {
    auto* rt = static_cast<GtkRuntime*>(self);
    const std::string method = method_of(request);
    if (method != "GET" && method != "HEAD") {
        finish_error(request, 405, "Method Not Allowed", "Local files are read with GET.");
        return;
    }
    // Only the app's own pages see local files, not a remote page a window went on to.
    if (!is_app_page(webkit_uri_scheme_request_get_web_view(request))) {
        finish_error(request, 403, "Forbidden", "Local files are shown only to the app's own pages.");
        return;
    }
    auto headers = request_headers(request);
    const std::string path = raw_path(webkit_uri_scheme_request_get_uri(request));
    // Gets the path still percent-encoded, the configured scope to check it against, and the Range
    // header, or an empty text when the request has none.
    FileSchemeResponse r = serve_local_file(rt->paths_, rt->context_.config.asset_scope, path,
                                            headers.count("range") ? headers["range"] : "");
    std::string type = "application/octet-stream";
    HeaderList out;
    for (const auto& [name, value] : r.headers) {
        // The type goes to finish() as an argument of its own, so it is taken out of the list.
        // Header names are compared without regard to case.
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            type = value;
        else
            out.emplace_back(name, value);
    }
    const std::string origin = headers.count("origin") ? headers["origin"] : "";
    // The app's page and the file scheme are different origins, so without this header a script
    // could not read the file it fetched. Other origins do not get it.
    if (is_app_origin(origin)) out.emplace_back("Access-Control-Allow-Origin", origin);
    finish(request, r.status, r.reason.c_str(), type, std::move(r.body), out);
}

// --- automation (WebKitWebDriver) ---

void GtkRuntime::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, void* self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Selvane");
    auto* rt = static_cast<GtkRuntime*>(self);
    unsigned major = 0, minor = 0, micro = 0;
    // "1.4.2" gives 1, 4 and 2. Parts the text lacks keep their 0, so "1.4" becomes 1.4.0.
    std::sscanf(rt->context_.config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session asks for its view through this signal, so it is connected as soon as the session
    // starts.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* GtkRuntime::on_automation_create_view(WebKitAutomationSession*, void* self) {
    // The client drives the window the app opened; it gets no windows of its own.
    auto* rt = static_cast<GtkRuntime*>(self);
    auto it = rt->windows_.find("main");
    // The main view is given out once. Before it exists, or on a second request, the client gets
    // null and no view.
    if (it == rt->windows_.end() || rt->automation_view_taken_) return nullptr;
    rt->automation_view_taken_ = true;
    return it->second.view;
}

}  // namespace selvane::shell
