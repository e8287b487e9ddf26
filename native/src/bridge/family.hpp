// A command family: the handlers behind "plugin:<name>|<command>".
//
// The router has already checked the window permission set when handle() is
// called. A family validates its arguments once and answers through the Reply
// exactly once, from any thread (it may move the Reply into a task).
#pragma once

#include <memory>
#include <string>

#include "bridge/invoke.hpp"

namespace selvane {

struct AppContext;
class WindowRuntime;
class TaskPool;
class EventHub;

// What a family may use of its surroundings. Outlives every family.
struct FamilyHost {
    const AppContext& context;
    WindowRuntime& windows;
    TaskPool& tasks;
    EventHub& events;
};

class Family {
public:
    virtual ~Family() = default;
    virtual std::string name() const = 0;
    // Called once, in registration order; an error ends start-up.
    virtual result<void> init(FamilyHost& host) {
        (void)host;
        return {};
    }
    // Returns false when the family has no command of that name (the router
    // then answers "Command <name> not found"); otherwise the Reply is answered.
    virtual bool handle(const std::string& command, Invoke& call, Reply& reply) = 0;
};

using FamilyPtr = std::unique_ptr<Family>;

}  // namespace selvane
