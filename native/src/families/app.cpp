// plugin:app — what the page may ask of the application: its name, version
// and identifier, how it was packaged, and the shell's own version
// (`shell_version`: the native shell ships with the app, so it is the app's
// package version). register_listener/remove_listener subscribe to
// application events through the event hub.
#include <cstdlib>

#include "app/context.hpp"
#include "bridge/event_hub.hpp"
#include "families/args.hpp"
#include "families/families.hpp"

namespace selvane {
namespace {

class AppFamily : public Family {
public:
    std::string name() const override { return "app"; }

    result<void> init(FamilyHost& host) override {
        context_ = &host.context;
        events_ = &host.events;
        return {};
    }

    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        const auto& config = context_->config;
        if (command == "name") return reply.resolve(config.product_name), true;
        if (command == "version") return reply.resolve(config.version), true;
        if (command == "identifier") return reply.resolve(config.identifier), true;
        if (command == "shell_version") return reply.resolve(context_->package.version), true;
        if (command == "bundle_type") {
            // Set by the installer's launcher ("deb", "appimage"); unknown otherwise.
            const char* type = std::getenv("SELVANE_BUNDLE_TYPE");
            return reply.resolve(type && *type ? json(type) : json()), true;
        }
        if (command == "register_listener") {
            auto event = string_arg(call, "event", command);
            if (!event) return reply.reject(event.err()), true;
            auto handler = id_arg(call, "handler", command);
            if (!handler) return reply.reject(handler.err()), true;
            return reply.resolve(events_->listen("app://" + *event, call.caller.window_label, "", *handler)),
                   true;
        }
        if (command == "remove_listener") {
            auto event = string_arg(call, "event", command);
            if (!event) return reply.reject(event.err()), true;
            auto id = id_arg(call, "id", command);
            if (!id) return reply.reject(id.err()), true;
            auto removed = events_->unlisten("app://" + *event, *id, call.caller.window_label);
            if (!removed) return reply.reject(removed.err()), true;
            return reply.resolve(nullptr), true;
        }
        return false;
    }

private:
    const AppContext* context_ = nullptr;
    EventHub* events_ = nullptr;
};

}  // namespace

FamilyPtr make_app_family() { return std::make_unique<AppFamily>(); }

}  // namespace selvane
