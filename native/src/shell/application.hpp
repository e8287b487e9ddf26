// The desktop application around the window runtime: command line, single
// instance (a second launch hands its links to the first), start-up steps 5
// and 6 (runtime, family initialisation, window `main`, the event loop).
#pragma once

#include <string>
#include <vector>

#include "app/startup.hpp"
#include "shell/gtk_runtime.hpp"

namespace selvane::shell {

struct CommandLine {
    ShellOptions options;
    std::vector<std::string> links;  // "selvane://..." arguments
};

// --automation, --dev and links of the app's scheme; anything else is ignored.
CommandLine parse_command_line(int argc, char** argv);

// Exit status: 0 after the last window closed (or after handing over to the
// running instance); 101 when start-up fails, with the reason on stderr.
int run_application(const AppContext& context, GtkRuntime& runtime, Router& router, const CommandLine& command_line,
                    const FamilyWrap& wrap, const char* argv0);

}  // namespace selvane::shell
