// plugin:window — the app's windows: destroy (no close request is sent, so
// the page's own close handling does not run again) and read-only queries.
// `label` defaults to the calling window.
#include "bridge/event_hub.hpp"
#include "bridge/window_runtime.hpp"
#include "families/args.hpp"
#include "families/families.hpp"
#include "families/window_spec.hpp"

namespace selvane {
namespace {

// handle() tries commands in a fixed order: those that need no existing window, then the label,
// then destroy, and last the table of queries. Both pointers are borrowed from the host in init(),
// so init() has to run before handle() and the host's objects must outlive this family.
class WindowFamily : public Family {
public:
    std::string name() const override { return "window"; }

    result<void> init(FamilyHost& host) override {
        windows_ = &host.windows;
        events_ = &host.events;
        return {};
    }

    // Returns true once the reply has been given, a rejection included, and false with the reply
    // untouched for a command it does not know. The form `return reply.resolve(x), true` answers
    // first and then yields true.
    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        if (command == "get_all_windows") return reply.resolve(windows_->window_labels()), true;
        // Stands above the label lookup because the new window is described wholly by `options`;
        // the caller's own label must not be filled in for it.
        if (command == "create") {
            auto options = take_arg(call, "options", command);
            if (!options) return reply.reject(options.err()), true;
            auto spec = window_spec_from(*options, command);
            if (!spec) return reply.reject(spec.err()), true;
            auto made = open_window(*windows_, *spec);
            if (!made) return reply.reject(made.err()), true;
            return reply.resolve(nullptr), true;
        }
        // The monitor commands answer an empty list or null without reading any argument, so a
        // label sent along is not even checked.
        if (command == "available_monitors") return reply.resolve(json::array()), true;
        if (command == "current_monitor" || command == "primary_monitor" || command == "monitor_from_point")
            return reply.resolve(nullptr), true;

        auto label_arg = optional_string_arg(call, "label", command);
        if (!label_arg) return reply.reject(label_arg.err()), true;
        // A call from "main" without a label asks about "main" itself.
        const std::string label = label_arg->value_or(call.caller.window_label);
        if (command == "destroy") {
            auto done = windows_->destroy_window(label);
            if (!done) return reply.reject(done.err()), true;
            // Reached only after the destroy succeeded, so a failed one leaves the event hub as it
            // was.
            events_->forget_window(label);
            return reply.resolve(nullptr), true;
        }
        // Looked up before the window is, so an unknown command gives false even when its label
        // names no window, instead of a "not found" error.
        auto query = answer_of(command);
        if (!query) return false;
        auto info = windows_->window_info(label);
        if (!info) return reply.reject("window " + label + " not found"), true;
        reply.resolve(query(*info));
        return true;
    }

private:
    using Query = json (*)(const WindowInfo&);

    // Gives a null pointer for a command that is not in the table. The lambdas capture nothing,
    // which is what lets them convert to the plain function pointer Query; an entry that needs the
    // runtime or the call cannot go here.
    static Query answer_of(const std::string& command) {
        // Built once, on the first call, and only read afterwards.
        static const std::map<std::string, Query> queries = {
            {"title", [](const WindowInfo& w) { return json(w.title); }},
            {"inner_size",
             [](const WindowInfo& w) {
                 return json{{"width", w.width}, {"height", w.height}};
             }},
            {"outer_size",
             [](const WindowInfo& w) {
                 // Reads the same two fields as inner_size: a record of 800 by 600 gives 800 and
                 // 600 for both, with no frame added.
                 return json{{"width", w.width}, {"height", w.height}};
             }},
            {"inner_position",
             [](const WindowInfo& w) {
                 return json{{"x", w.x}, {"y", w.y}};
             }},
            {"outer_position",
             [](const WindowInfo& w) {
                 // Same fields as inner_position, so the two positions are equal too.
                 return json{{"x", w.x}, {"y", w.y}};
             }},
            {"scale_factor", [](const WindowInfo& w) { return json(w.scale_factor); }},
            {"is_visible", [](const WindowInfo& w) { return json(w.visible); }},
            {"is_focused", [](const WindowInfo& w) { return json(w.focused); }},
            {"is_maximized", [](const WindowInfo& w) { return json(w.maximized); }},
            {"is_minimized", [](const WindowInfo& w) { return json(w.minimized); }},
            {"is_fullscreen", [](const WindowInfo& w) { return json(w.fullscreen); }},
            {"is_resizable", [](const WindowInfo& w) { return json(w.resizable); }},
            {"is_maximizable", [](const WindowInfo& w) { return json(w.resizable); }},
            {"is_decorated", [](const WindowInfo& w) { return json(w.decorated); }},
            {"is_minimizable", [](const WindowInfo&) { return json(true); }},
            {"is_closable", [](const WindowInfo&) { return json(true); }},
            {"is_enabled", [](const WindowInfo&) { return json(true); }},
            {"is_always_on_top", [](const WindowInfo&) { return json(false); }},
            {"theme", [](const WindowInfo&) { return json(nullptr); }},
        };
        auto it = queries.find(command);
        return it == queries.end() ? nullptr : it->second;
    }

    WindowRuntime* windows_ = nullptr;
    EventHub* events_ = nullptr;
};

}  // namespace

FamilyPtr make_window_family() { return std::make_unique<WindowFamily>(); }

}  // namespace selvane
