// The page's small calls over WebKit's script message handler with reply
// (WebKitGTK 2.40 and later): one message in, one reply out, no HTTP request.
// Calls with a raw-bytes body, commands that answer file contents or response
// bodies, and calls from a subframe keep going through the app scheme
// (GtkRuntime::serve_ipc).
//
// WebKit exposes a message handler to every frame of the view and tells the
// handler nothing of the sender. Provenance therefore rests on two things the
// sender cannot forge: the call token, which only the bridge script holds
// (and the bridge is injected into the app's own documents only), and the
// view's main-frame address, which must be the app's page. A message failing
// either is routed with no origin, which the router refuses with its own
// "not allowed by ACL" text, exactly as the scheme path refuses a foreign frame.
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "assets/asset_table.hpp"
#include "shell/gtk_runtime.hpp"
#include "shell/navigation_policy.hpp"

namespace selvane::shell {
namespace {

constexpr const char kCallHandler[] = "selvaneIpc";
// Test builds only: answers at once, so a benchmark can time the engine's own floor.
constexpr const char kFloorHandler[] = "selvaneFloor";

struct Binding {
    GtkRuntime* runtime;
    std::string label;
};

// Every reply is a text in WebKit's error-message channel: "1<json>" resolves
// the call with that JSON, "0<json string>" rejects it with that text and
// "2<base64>" resolves it with raw bytes. WebKit builds the page's value from
// the text itself, so the shell never makes a JavaScriptCore value. WebKit
// reads a reply value with a shared context of its own, which it drops after
// a while without messages and makes anew; a value from any other context
// (one the shell made, or one kept from the message while a slow command ran)
// mixes two engine instances, and with the shell's own context the process
// died in an allocator failure ("pas panic: deallocation did fail").
void reply_text(WebKitScriptMessageReply* reply, const std::string& text) {
    webkit_script_message_reply_return_error_message(reply, text.c_str());
}

std::string answer_text(const Answer& a) {
    if (!a.ok) return "0" + json(a.error).dump(-1, ' ', false, json::error_handler_t::replace);
    if (const auto* b = std::get_if<bytes>(&a.value)) {
        std::unique_ptr<gchar, decltype(&g_free)> encoded(g_base64_encode(b->data(), b->size()), g_free);
        return std::string("2") + encoded.get();
    }
    return "1" + std::get<json>(a.value).dump(-1, ' ', false, json::error_handler_t::replace);
}

struct PendingReply {
    WebKitScriptMessageReply* reply;
    std::string text;
};

// token \n origin \n command (URI-encoded) \n headers (JSON object) \n body (JSON text)
struct Message {
    std::string_view token, origin, command, headers, body;
};
std::optional<Message> split_message(std::string_view text) {
    std::string_view parts[4];
    for (auto& part : parts) {
        const auto nl = text.find('\n');
        if (nl == std::string_view::npos) return std::nullopt;
        part = text.substr(0, nl);
        text.remove_prefix(nl + 1);
    }
    return Message{parts[0], parts[1], parts[2], parts[3], text};
}

bool same_token(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool shows_app_page(WebKitWebView* view) {
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    if (!uri) return false;
    return is_app_origin(navigation_origin(uri));
}

// The engine's fastest answer: a value made in the received value's own
// context while the signal runs, which WebKit documents as safe.
gboolean on_floor_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* v = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
    return TRUE;
}

}  // namespace

void GtkRuntime::prepare_message_bridge() {
    unsigned char raw[24];
    std::size_t got = 0;
    while (got < sizeof raw) {
        const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    static const char hex[] = "0123456789abcdef";
    call_token_.clear();
    for (unsigned char c : raw) {
        call_token_ += hex[c >> 4];
        call_token_ += hex[c & 15];
    }
    floor_handler_ = context_.assets && context_.assets->find("/test-host.html") != nullptr;
}

WebKitUserContentManager* GtkRuntime::window_content(const std::string& label) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (bridge_user_script_) webkit_user_content_manager_add_script(content, bridge_user_script_);
    if (webkit_user_content_manager_register_script_message_handler_with_reply(content, kCallHandler, nullptr)) {
        g_signal_connect_data(content, (std::string("script-message-with-reply-received::") + kCallHandler).c_str(),
                              G_CALLBACK(on_call_message), new Binding{this, label},
                              [](gpointer p, GClosure*) { delete static_cast<Binding*>(p); }, GConnectFlags{});
    } else {
        std::fprintf(stderr, "[shell] the bridge's message handler could not be registered; calls use the app scheme\n");
    }
    if (floor_handler_ &&
        webkit_user_content_manager_register_script_message_handler_with_reply(content, kFloorHandler, nullptr)) {
        g_signal_connect(content, (std::string("script-message-with-reply-received::") + kFloorHandler).c_str(),
                         G_CALLBACK(on_floor_message), nullptr);
    }
    return content;
}

int GtkRuntime::on_call_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                void* data) {
    auto* binding = static_cast<Binding*>(data);
    GtkRuntime* rt = binding->runtime;
    if (!jsc_value_is_string(value)) {
        reply_text(reply, "0" + json("The command bridge takes text messages only.").dump());
        return TRUE;
    }
    std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), g_free);
    auto message = split_message(text.get());
    if (!message) {
        reply_text(reply, "0" + json("The command bridge could not read the message.").dump());
        return TRUE;
    }
    Invoke call;
    call.command = percent_decode(message->command);
    auto window = rt->windows_.find(binding->label);
    const bool trusted = same_token(message->token, rt->call_token_) && window != rt->windows_.end() &&
                         shows_app_page(window->second.view);
    call.caller = Caller{binding->label, trusted ? std::string(message->origin) : std::string()};
    // Most calls send no headers ("{}"), which needs no parse.
    if (auto headers = message->headers == "{}" ? json() : json::parse(message->headers, nullptr, false);
        headers.is_object()) {
        for (auto& [name, v] : headers.items()) {
            if (!v.is_string()) continue;
            std::string n = name;
            for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            call.headers[n] = v.get<std::string>();
        }
    }
    if (message->body.empty())
        call.body = json::object();
    else
        decode_json_body(call, message->body);

    webkit_script_message_reply_ref(reply);
    Reply answer(
        [reply](Answer a) {
            // An answer given on the main thread (most come while the call is routed) goes back at once.
            if (g_main_context_is_owner(g_main_context_default())) {
                reply_text(reply, answer_text(a));
                webkit_script_message_reply_unref(reply);
                return;
            }
            // Others go back on the main thread, in the order the answers came.
            g_main_context_invoke_full(
                nullptr, G_PRIORITY_DEFAULT,
                [](gpointer p) -> gboolean {
                    auto* job = static_cast<PendingReply*>(p);
                    reply_text(job->reply, job->text);
                    return G_SOURCE_REMOVE;
                },
                new PendingReply{reply, answer_text(a)},
                [](gpointer p) {
                    auto* job = static_cast<PendingReply*>(p);
                    webkit_script_message_reply_unref(job->reply);
                    delete job;
                });
        },
        call.command);
    rt->router_->dispatch(std::move(call), std::move(answer));
    return TRUE;
}

}  // namespace selvane::shell
