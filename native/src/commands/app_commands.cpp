/*
 * Passes each application command to handle_call_claude and returns its result unchanged.
 */
#include "commands/app_commands.hpp"

#include "commands/call_claude.hpp"

namespace selvane {

bool handle_app_command(Invoke& call, Reply& reply) { return handle_call_claude(call, reply); }

}  // namespace selvane
