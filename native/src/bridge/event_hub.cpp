#include "bridge/event_hub.hpp"

#include <algorithm>

#include "bridge/window_runtime.hpp"

namespace selvane {

std::uint64_t EventHub::listen(const std::string& event, const std::string& window_label,
                               const std::string& target, std::uint64_t handler) {
    std::lock_guard lk(mu_);
    auto id = next_id_++;
    listeners_.push_back({event, id, window_label, target, handler});
    return id;
}

result<void> EventHub::unlisten(const std::string& event, std::uint64_t id, const std::string& window_label) {
    std::lock_guard lk(mu_);
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [&](const Listener& l) { return l.event == event && l.id == id; });
    if (it == listeners_.end()) return {};
    if (it->window_label != window_label)
        return fail("event listener " + std::to_string(id) +
                    " belongs to another window; a window can remove only its own listeners");
    listeners_.erase(it);
    return {};
}

void EventHub::forget_window(const std::string& window_label) {
    std::lock_guard lk(mu_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.window_label == window_label; });
}

std::size_t EventHub::listener_count(const std::string& event) const {
    std::lock_guard lk(mu_);
    return static_cast<std::size_t>(std::count_if(listeners_.begin(), listeners_.end(),
                                                  [&](const Listener& l) { return l.event == event; }));
}

void EventHub::emit(const std::string& event, const json& payload, const std::string& target) {
    std::vector<Listener> hits;
    {
        std::lock_guard lk(mu_);
        for (const auto& l : listeners_) {
            if (l.event != event) continue;
            if (!target.empty() && !l.target.empty() && l.target != target) continue;
            hits.push_back(l);
        }
    }
    // Pushed outside the lock: the runtime may call back into the hub.
    for (const auto& l : hits) {
        windows_.push(l.window_label, json{{"kind", "event"},
                                           {"event", event},
                                           {"id", l.id},
                                           {"handler", l.handler},
                                           {"payload", payload}});
    }
}

void EventHub::send(const Channel& channel, const json& message) {
    windows_.push(channel.window_label, json{{"kind", "channel"}, {"id", channel.id}, {"message", message}});
}

std::optional<Channel> EventHub::parse_channel(const json& arg, const std::string& window_label) {
    static const std::string prefix = "__CHANNEL__:";
    if (arg.is_string()) {
        const auto& s = arg.get_ref<const std::string&>();
        if (s.rfind(prefix, 0) != 0 || s.size() == prefix.size()) return std::nullopt;
        std::uint64_t id = 0;
        for (char c : s.substr(prefix.size())) {
            if (c < '0' || c > '9') return std::nullopt;
            id = id * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return Channel{window_label, id};
    }
    if (arg.is_object()) {
        auto it = arg.find("__channel");
        if (it != arg.end() && it->is_number_unsigned())
            return Channel{window_label, it->get<std::uint64_t>()};
    }
    return std::nullopt;
}

}  // namespace selvane
