// plugin:webview — further windows of the app (the video windows "yt_<ms>"),
// and pages printed to PDF (pdf_export.hpp).
// A label may be used by one window at a time; a new window loads either an
// app page ("index.html", "/#/x") or a full http(s) address.
#include "app/context.hpp"
#include "bridge/window_runtime.hpp"
#include "families/args.hpp"
#include "families/families.hpp"
#include "families/pdf_export.hpp"
#include "families/window_spec.hpp"

namespace selvane {

// Builds a window description from the page's options. A key that is missing or null keeps the
// value the spec already holds: "index.html" for the address, WindowSpec's own defaults for the
// rest.
result<WindowSpec> window_spec_from(const json& options, const std::string& command) {
    if (!options.is_object()) return fail(invalid_args(command, "options", invalid_type(options, "a map")));
    WindowSpec spec;
    spec.url = "index.html";
    auto text = [&](const char* key, std::string& out) -> result<void> {
        auto it = options.find(key);
        if (it == options.end() || it->is_null()) return {};
        if (!it->is_string())
            return fail(invalid_args(command, "options", std::string(key) + " must be a string"));
        out = it->get<std::string>();
        return {};
    };
    // Accepts 1 to 100000 and drops the fraction, so 800.7 becomes 800. The upper bound also keeps
    // the conversion within the range of int.
    auto number = [&](const char* key, int& out) -> result<void> {
        auto it = options.find(key);
        if (it == options.end() || it->is_null()) return {};
        if (!it->is_number() || it->get<double>() < 1 || it->get<double>() > 100000)
            return fail(invalid_args(command, "options", std::string(key) + " must be a positive number"));
        out = static_cast<int>(it->get<double>());
        return {};
    };
    // Takes real booleans only; 1 or "true" is an error.
    auto flag = [&](const char* key, bool& out) -> result<void> {
        auto it = options.find(key);
        if (it == options.end() || it->is_null()) return {};
        if (!it->is_boolean())
            return fail(invalid_args(command, "options", std::string(key) + " must be a boolean"));
        out = it->get<bool>();
        return {};
    };
    // All seven readers run while the list is built, then the first failure in list order is
    // returned and the partly filled spec is dropped.
    for (auto r : {text("label", spec.label), text("url", spec.url), text("title", spec.title),
                   number("width", spec.width), number("height", spec.height),
                   flag("resizable", spec.resizable), flag("center", spec.center)}) {
        if (!r) return r.take_error();
    }
    // Tested after the options are read, so a call without a label is judged by the spec's default
    // one.
    if (!valid_name(spec.label))
        return fail("invalid window label \"" + spec.label +
                    "\": a label holds only letters, digits, \"-\", \"/\", \":\" and \"_\"");
    // An app page, or a page from the web; nothing that runs script from the address itself.
    const auto colon = spec.url.find(':');
    const auto slash = spec.url.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        const std::string scheme = spec.url.substr(0, colon);
        if (scheme != "http" && scheme != "https")
            return fail("the window address " + spec.url + " is not allowed");
    }
    return spec;
}

// Looks for the label among the open windows first, so a duplicate gets a clear error and
// create_window is not called.
result<void> open_window(WindowRuntime& windows, const WindowSpec& spec) {
    for (const auto& label : windows.window_labels())
        if (label == spec.label) return fail("a window with the label " + spec.label + " already exists");
    return windows.create_window(spec);
}

namespace {

// Translates page commands into calls on the host's WindowRuntime, which it points to but does not
// own. Both members are null until init() has run, so no command may come before it.
class WebviewFamily : public Family {
public:
    std::string name() const override { return "webview"; }

    result<void> init(FamilyHost& host) override {
        windows_ = &host.windows;
        pdf_ = std::make_unique<PdfExport>(host);
        return {};
    }

    // True means the command belonged here, whether it was resolved or rejected; false means that
    // the name is unknown to this family and the reply is untouched.
    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        if (command == "print_to_pdf") {
            pdf_->handle(call, reply);
        } else if (command == "create_webview_window") {
            // Each step needs the result of the one before, and the first failure answers the
            // call. On success the page gets null, not a handle: it goes on addressing the window
            // by its label.
            auto options = take_arg(call, "options", command);
            if (!options) return reply.reject(options.err()), true;
            auto spec = window_spec_from(*options, command);
            if (!spec) return reply.reject(spec.err()), true;
            auto made = open_window(*windows_, *spec);
            if (!made) return reply.reject(made.err()), true;
            reply.resolve(nullptr);
        } else if (command == "get_all_webviews") {
            json out = json::array();
            // Each window is listed as one web view under the window's own label, so both fields
            // hold the same text.
            for (const auto& label : windows_->window_labels())
                out.push_back({{"label", label}, {"windowLabel", label}});
            reply.resolve(out);
        } else if (command == "webview_position" || command == "webview_size") {
            // Without a label the question is about the window that made the call.
            auto label = optional_string_arg(call, "label", command);
            if (!label) return reply.reject(label.err()), true;
            auto info = windows_->window_info(label->value_or(call.caller.window_label));
            if (!info)
                return reply.reject("window " + label->value_or(call.caller.window_label) + " not found"),
                       true;
            // The web view fills its window.
            if (command == "webview_position") return reply.resolve(json{{"x", 0}, {"y", 0}}), true;
            reply.resolve(json{{"width", info->width}, {"height", info->height}});
        } else if (command == "internal_toggle_devtools") {
            reply.resolve(nullptr);  // no developer tools in this build
        } else {
            return false;
        }
        return true;
    }

private:
    WindowRuntime* windows_ = nullptr;
    std::unique_ptr<PdfExport> pdf_;
};

}  // namespace

FamilyPtr make_webview_family() { return std::make_unique<WebviewFamily>(); }

}  // namespace selvane
