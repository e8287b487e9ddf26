// The application command table: every call whose name has no "plugin:"
// prefix. Application commands skip the window permission set (the router
// still refuses frames that are not the app's own).
#pragma once

#include "bridge/invoke.hpp"

namespace selvane {

// Returns false when `call.command` names no application command (the router
// then answers "Command <name> not found"); otherwise the Reply is answered,
// now or later from a task.
bool handle_app_command(Invoke& call, Reply& reply);

}  // namespace selvane
