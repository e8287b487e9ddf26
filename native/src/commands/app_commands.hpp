// The handler of application commands: every call whose name does not begin
// with "plugin:" reaches it (through Router::set_app_handler).
#pragma once

#include "bridge/invoke.hpp"

namespace selvane {

// Returns false when the name is no application command; the router then
// rejects the call with "Command <name> not found".
bool handle_app_command(Invoke& call, Reply& reply);

}  // namespace selvane
