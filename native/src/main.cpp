// Process entry of the desktop application: registers the command families
// and the application command table, builds the configuration on a thread of
// its own, and hands everything to the desktop shell, which runs the event
// loop on this thread until the last window closes.
#include <cstdio>

#include "app/build_context.hpp"
#include "app/startup.hpp"
#include "shell/application.hpp"

int main(int argc, char** argv) {
    using namespace selvane;
    const shell::CommandLine command_line = shell::parse_command_line(argc, argv);

    // The context is filled in step 4; router and runtime only keep a reference until then.
    AppContext context;
    shell::GtkRuntime runtime(context, command_line.options);
    Router router(context, runtime, TaskPool::shared());
    const FamilyWrap wrap = test_fail_family_wrap();

    register_app_families(router, wrap);  // sql, http, fs, dialog, shell, deep-link, updater, process, secret
    register_app_commands(router);        // call_claude

    auto built = build_context_on_thread([] { return build_app_context(); });
    if (!built) {
        std::fprintf(stderr, "[startup] %s\n", built.err().c_str());
        return 101;
    }
    context = std::move(**built);

    return shell::run_application(context, runtime, router, command_line, wrap, argv[0]);
}
