#include "commands/app_commands.hpp"

namespace selvane {

bool handle_app_command(Invoke& call, Reply& reply) {
    if (call.command == "call_claude") {
        // The AI relay is not built in yet: refuse clearly, after the same
        // argument check the real command does.
        auto request = take_arg(call, "request", call.command);
        if (!request) {
            reply.reject(request.err());
            return true;
        }
        reply.reject("The AI assistant is not available in this build of Selvane.");
        return true;
    }
    return false;
}

}  // namespace selvane
