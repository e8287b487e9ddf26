// plugin:event — the page's event listeners and the events it sends.
// listen answers an event id; every emit reaches the listeners through the
// window runtime as {event, id, payload} for their callback (`handler`).
#include "bridge/event_hub.hpp"
#include "families/args.hpp"
#include "families/families.hpp"

namespace selvane {
namespace {

// Turns page calls into calls on the shared EventHub. Arguments are checked here, and the family
// keeps no listener state of its own.
class EventFamily : public Family {
public:
    std::string name() const override { return "event"; }

    // Keeps only a pointer to the host's hub, so init has to run before handle, and the hub has to
    // outlive this family.
    result<void> init(FamilyHost& host) override {
        hub_ = &host.events;
        return {};
    }

    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        if (command == "listen") {
            reply.answer(listen(call, command));
        } else if (command == "unlisten") {
            // The caller's window label goes to the hub with the event and id, so the request is
            // tied to the window that made it.
            auto event = event_arg(call, command);
            // The comma sends the rejection and still returns true, because a refused call counts
            // as handled.
            if (!event) return reply.reject(event.err()), true;
            auto id = id_arg(call, "eventId", command);
            if (!id) return reply.reject(id.err()), true;
            auto removed = hub_->unlisten(*event, *id, call.caller.window_label);
            if (!removed) return reply.reject(removed.err()), true;
            reply.resolve(nullptr);
        } else if (command == "emit" || command == "emit_to") {
            auto event = event_arg(call, command);
            if (!event) return reply.reject(event.err()), true;
            std::string target;
            if (command == "emit_to") {
                // Plain "emit" skips this and leaves the target empty, the same value target_arg
                // gives for any window.
                auto t = target_arg(call, command);
                if (!t) return reply.reject(t.err()), true;
                target = *t;
            }
            auto payload = take_optional_arg(call, "payload", command);
            if (!payload) return reply.reject(payload.err()), true;
            // A missing payload is sent as JSON null.
            hub_->emit(*event, payload->value_or(json()), target);
            reply.resolve(nullptr);
        } else {
            return false;
        }
        return true;
    }

private:
    static result<std::string> event_arg(const Invoke& call, const std::string& command) {
        auto event = string_arg(call, "event", command);
        if (!event) return event;
        if (!valid_name(*event))
            return fail(
                invalid_args(command, "event",
                             "an event name may hold only letters, digits, \"-\", \"/\", \":\" and \"_\""));
        return event;
    }

    // A window label, {"label": ...} or nothing (any window).
    static result<std::string> target_arg(const Invoke& call, const std::string& command) {
        auto t = take_optional_arg(call, "target", command);
        if (!t) return t.take_error();
        if (!*t) return std::string();
        // Three layers are unwrapped by now: the result, the optional inside it, then the JSON
        // value.
        const json& v = **t;
        if (v.is_string()) return v.get<std::string>();
        if (v.is_object() && v.contains("label") && v["label"].is_string())
            return v["label"].get<std::string>();
        // {"kind": "x"} has no label and means any window, while {"label": 5} falls through to the
        // error below.
        if (v.is_object() && !v.contains("label")) return std::string();
        return fail(invalid_args(command, "target", invalid_type(v, "a window label")));
    }

    // Answers the id from the hub, which unlisten later expects as `eventId`. The listening window
    // is taken from the caller record and not from an argument, so a page cannot name another
    // window here.
    result<json> listen(const Invoke& call, const std::string& command) {
        auto event = event_arg(call, command);
        if (!event) return event.take_error();
        auto target = target_arg(call, command);
        if (!target) return target.take_error();
        auto handler = id_arg(call, "handler", command);
        if (!handler) return handler.take_error();
        return json(hub_->listen(*event, call.caller.window_label, *target, *handler));
    }

    EventHub* hub_ = nullptr;
};

}  // namespace

FamilyPtr make_event_family() { return std::make_unique<EventFamily>(); }

}  // namespace selvane
