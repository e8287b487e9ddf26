// Events and channels from the native side to the page.
//
// A page listens with plugin:event|listen, passing the id of its callback
// (`handler`), and gets an event id back; emit() pushes
// {"kind":"event","event":<name>,"id":<event id>,"handler":<callback id>,"payload":<payload>}
// to each listening window. A channel is a callback the page passed as an
// argument (the text "__CHANNEL__:<id>"); send() pushes
// {"kind":"channel","id":<id>,"message":<message>} to the window that owns it.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/invoke.hpp"

namespace selvane {

class WindowRuntime;

struct Channel {
    std::string window_label;
    std::uint64_t id = 0;
};

class EventHub {
public:
    explicit EventHub(WindowRuntime& windows) : windows_(windows) {}

    // target: the window label the listener wants events for ("" = any).
    std::uint64_t listen(const std::string& event, const std::string& window_label, const std::string& target,
                         std::uint64_t handler);
    // Only the window that made a listener may remove it; an unknown id is
    // already gone and not an error. Refused: "event listener <id> belongs to
    // another window; a window can remove only its own listeners".
    result<void> unlisten(const std::string& event, std::uint64_t id, const std::string& window_label);
    // Drops the listeners of a window that went away.
    void forget_window(const std::string& window_label);

    // Delivers to every listener of `event` whose target is empty or equals target
    // (an empty target reaches every listener).
    void emit(const std::string& event, const json& payload, const std::string& target = {});
    std::size_t listener_count(const std::string& event) const;

    void send(const Channel& channel, const json& message);
    // Reads a channel argument ("__CHANNEL__:<id>" or {"__channel": <id>}).
    static std::optional<Channel> parse_channel(const json& arg, const std::string& window_label);

private:
    struct Listener {
        std::string event;
        std::uint64_t id;
        std::string window_label;
        std::string target;
        std::uint64_t handler;
    };
    WindowRuntime& windows_;
    mutable std::mutex mu_;
    std::vector<Listener> listeners_;
    std::uint64_t next_id_ = 1;
};

}  // namespace selvane
