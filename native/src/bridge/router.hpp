// Routes every call of the page: family commands ("plugin:<family>|<command>")
// through the window permission check to their family, bare names to the
// application command handler. Knows nothing of GTK.
//
// Thread-safety: dispatch() is called on the main thread; families answer
// their Reply from wherever they like.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/family.hpp"
#include "bridge/task_pool.hpp"

namespace selvane {

// Returns false when the name is not an application command.
using AppCommandHandler = std::function<bool(Invoke&, Reply&)>;

// The window permission check: a family command is allowed only from a window
// whose label matches one of the patterns, from a frame of the app's own
// origin, when its key is granted. Pure, so it is tested as a table.
result<void> check_permission(const WindowCapability& cap, const Caller& caller, const std::string& key);
// "*" matches any run of characters; everything else literally.
bool label_matches(const std::string& pattern, const std::string& label);
// True when the origin is the app's own (the private scheme, or the web dev server with --dev).
bool is_app_origin(const std::string& origin);
void allow_dev_origin(const std::string& origin);

class Router {
public:
    Router(const AppContext& context, WindowRuntime& windows, TaskPool& tasks);

    // Registering a name again replaces the earlier entry, keeping its place.
    void register_core_family(FamilyPtr family);
    void register_family(FamilyPtr family);
    void set_app_handler(AppCommandHandler handler);

    // Core families first, then the registered families in order; the first
    // failure stops: "failed to initialize plugin `<name>`: <error>".
    result<void> init_families();
    std::vector<std::string> family_names() const;

    void dispatch(Invoke call, Reply reply);

    EventHub& events() { return events_; }
    FamilyHost& host() { return host_; }

private:
    static void add(std::vector<FamilyPtr>& list, FamilyPtr family);
    Family* find(const std::string& name) const;

    const AppContext& context_;
    EventHub events_;
    FamilyHost host_;
    std::vector<FamilyPtr> core_;
    std::vector<FamilyPtr> families_;
    AppCommandHandler app_handler_;
};

}  // namespace selvane
