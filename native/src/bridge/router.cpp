/*
 * Sends each call down one of two paths, chosen by whether its command starts with `plugin:`. With
 * the prefix, the whole command string is the permission key and is checked before the family is
 * looked up. Without it, only the origin is checked before the application handler gets the call.
 * Core families are searched first, so one hides a registered family of the same name. The family
 * lists and the handler have no lock; the development origin has its own mutex.
 */
#include "bridge/router.hpp"

#include <mutex>

namespace selvane {
namespace {

std::mutex g_dev_mu;
std::string g_dev_origin;

}  // namespace

bool label_matches(const std::string& pattern, const std::string& label) {
    // Iterative glob with '*' only.
    std::size_t p = 0, l = 0, star = std::string::npos, mark = 0;
    // On a mismatch the last star takes one more character and matching resumes after it. With
    // `a*c` and `abcc`, the star first takes `b`, then `bc`, and the final `c` matches.
    while (l < label.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = l;
        } else if (p < pattern.size() && pattern[p] == label[l]) {
            ++p;
            ++l;
        } else if (star != std::string::npos) {
            p = star + 1;
            l = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

void allow_dev_origin(const std::string& origin) {
    std::lock_guard lk(g_dev_mu);
    g_dev_origin = origin;
}

bool is_app_origin(const std::string& origin) {
    if (origin == kAppOrigin) return true;
    std::lock_guard lk(g_dev_mu);
    // Without the empty test, a caller with an empty origin would match while no development
    // origin is set.
    return !g_dev_origin.empty() && origin == g_dev_origin;
}

result<void> check_permission(const WindowCapability& cap, const Caller& caller, const std::string& key) {
    bool window_ok = false;
    for (const auto& pattern : cap.windows) window_ok = window_ok || label_matches(pattern, caller.window_label);
    if (!is_app_origin(caller.origin) || !window_ok || !cap.allowed.count(key))
        return fail("Command " + key + " not allowed by ACL");
    return {};
}

// events_ must stay declared before host_, which is built from it. The context is held by
// reference and must outlive the router.
Router::Router(const AppContext& context, WindowRuntime& windows, TaskPool& tasks)
    : context_(context), events_(windows), host_{context, windows, tasks, events_} {}

void Router::add(std::vector<FamilyPtr>& list, FamilyPtr family) {
    for (auto& f : list) {
        if (f->name() == family->name()) {
            f = std::move(family);
            return;
        }
    }
    list.push_back(std::move(family));
}

void Router::register_core_family(FamilyPtr family) { add(core_, std::move(family)); }
void Router::register_family(FamilyPtr family) { add(families_, std::move(family)); }
void Router::set_app_handler(AppCommandHandler handler) { app_handler_ = std::move(handler); }

result<void> Router::init_families() {
    for (auto* list : {&core_, &families_}) {
        for (auto& f : *list) {
            // Families initialized before a failure stay initialized; nothing is rolled back here.
            auto r = f->init(host_);
            if (!r) return fail("failed to initialize plugin `" + f->name() + "`: " + r.err());
        }
    }
    return {};
}

std::vector<std::string> Router::family_names() const {
    std::vector<std::string> names;
    for (auto* list : {&core_, &families_})
        for (auto& f : *list) names.push_back(f->name());
    return names;
}

Family* Router::find(const std::string& name) const {
    for (auto* list : {&core_, &families_})
        for (auto& f : *list)
            if (f->name() == name) return f.get();
    return nullptr;
}

void Router::dispatch(Invoke call, Reply reply) {
    static const std::string prefix = "plugin:";
    const std::string& name = call.command;
    if (name.rfind(prefix, 0) != 0) {
        // Application commands skip the permission set, but only the app's own
        // documents may call them: a foreign frame gets nothing.
        if (!is_app_origin(call.caller.origin)) {
            reply.reject("Command " + name + " not allowed by ACL");
            return;
        }
        // Returning true makes the handler responsible for the reply; after false it is rejected
        // below.
        if (app_handler_ && app_handler_(call, reply)) return;
        reply.reject("Command " + name + " not found");
        return;
    }
    auto bar = name.find('|', prefix.size());
    if (bar == std::string::npos) {
        reply.reject("Command " + name + " not found");
        return;
    }
    if (auto allowed = check_permission(context_.capability, call.caller, name); !allowed) {
        reply.reject(allowed.err());
        return;
    }
    // For `plugin:fs|read_file` the bar is at 9, so substr(7, 2) gives `fs` and the rest is
    // `read_file`.
    const std::string family = name.substr(prefix.size(), bar - prefix.size());
    const std::string command = name.substr(bar + 1);
    Family* f = find(family);
    if (!f || !f->handle(command, call, reply)) {
        // A family may have answered or moved the reply away before returning false; answered() is
        // true in both cases.
        if (!reply.answered()) reply.reject("Command " + command + " not found");
    }
}

}  // namespace selvane
