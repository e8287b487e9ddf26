/*
 * Reads the command line and takes the desktop application from the display check to the end of
 * its main loop. run_application() registers on the session bus first: a later launch passes its
 * links or an activation to the running instance and returns, while the first one starts the
 * runtime, initialises the families and enters the loop. There, on_activate() creates the
 * configured windows or brings the app forward, and on_deliver_links() receives the links of later
 * launches. Both handlers reach the context and the runtime through one AppState.
 */
#include "shell/application.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "app/build_context.hpp"
#include "bridge/launch_links.hpp"

namespace selvane::shell {
namespace {

constexpr int kStartupFailed = 101;

// Holds references only and lives on the stack of run_application(), which stays there while the
// loop runs the handlers that get its address.
struct AppState {
    const AppContext& context;
    GtkRuntime& runtime;
};

// Runs for the first launch and again when a later launch activates the app; whether any window
// exists tells the two apart.
void on_activate(GtkApplication*, gpointer data) {
    auto* state = static_cast<AppState*>(data);
    const auto labels = state->runtime.window_labels();
    if (!labels.empty()) {  // a second launch: bring the app to the front
        state->runtime.present("main");
        return;
    }
    for (const auto& w : state->context.config.windows) {
        if (!w.create_at_start) continue;
        if (auto r = state->runtime.create_window(w.spec); !r) {
            std::fprintf(stderr, "[startup] Failed to setup app: %s\n", r.err().c_str());
            // A signal handler has no result to report a failure with, so the process ends here
            // instead of staying in the loop without its window.
            std::exit(kStartupFailed);
        }
    }
}

void on_deliver_links(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto* state = static_cast<AppState*>(data);
    std::vector<std::string> urls;
    gsize n = 0;
    // Only the array is ours to free; the strings belong to the variant, so they are copied before
    // g_free.
    const gchar** strv = g_variant_get_strv(parameter, &n);
    for (gsize i = 0; i < n; ++i) urls.emplace_back(strv[i]);
    g_free(strv);
    std::fprintf(stderr, "[startup] a second launch handed over %zu link(s)\n", urls.size());
    LaunchLinks::instance().deliver(urls);
    // A launch with links sends this action instead of an activation, so the window has to be
    // brought forward here as well.
    state->runtime.present("main");
}

}  // namespace

// Unknown arguments are reported and skipped, they do not stop the start. The rfind at position 0
// is a prefix test: "selvane:open" is a link, "x-selvane:open" is not.
CommandLine parse_command_line(int argc, char** argv) {
    CommandLine cl;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--automation")
            cl.options.automation = true;
        else if (a == "--dev")
            cl.options.dev = true;
        else if (a.rfind("selvane:", 0) == 0)
            cl.links.push_back(a);
        else
            std::fprintf(stderr, "[startup] ignoring the argument %s\n", a.c_str());
    }
    return cl;
}

int run_application(const AppContext& context, GtkRuntime& runtime, Router& router, const CommandLine& cl,
                    const FamilyWrap& wrap, const char* argv0) {
    // Unlike gtk_init, this returns when no display opens, which leaves room for a message that
    // says what to do.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        // An empty DISPLAY is reported as not set.
        const std::string which =
            display && *display ? std::string("DISPLAY=") + display : "DISPLAY is not set";
        std::fprintf(stderr,
                     "[startup] error while running the application: no display could be opened (%s). "
                     "Without a display, run it under Xvfb: xvfb-run -a %s\n",
                     which.c_str(), argv0);
        return kStartupFailed;
    }

    // One instance per session bus, driven or not: a second launch hands its
    // links over and leaves. Without a session bus every launch runs on its own
    // (GApplication's rule), which is how the end-to-end tests keep runs apart.
    GtkApplication* app = gtk_application_new(context.config.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    AppState state{context, runtime};
    GSimpleAction* deliver = g_simple_action_new("deliver-links", G_VARIANT_TYPE_STRING_ARRAY);
    g_signal_connect(deliver, "activate", G_CALLBACK(on_deliver_links), &state);
    // Added before registering, so the action is in place by the time other launches can find this
    // instance. The map takes its own reference, hence the unref.
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(deliver));
    g_object_unref(deliver);

    GError* error = nullptr;
    // g_application_run would register too, but the answer is needed now: a second launch must
    // leave before it starts a runtime or any family.
    if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
        std::fprintf(stderr, "[startup] error while running the application: %s\n", error->message);
        g_error_free(error);
        g_object_unref(app);
        return kStartupFailed;
    }
    if (g_application_get_is_remote(G_APPLICATION(app))) {
        // Hand the links to the running instance, bring it up, and leave.
        if (!cl.links.empty()) {
            // The pointers refer to the strings in cl.links, and g_variant_new_strv copies them.
            // The length is passed, so the list needs no closing null.
            std::vector<const char*> v;
            for (const auto& l : cl.links) v.push_back(l.c_str());
            g_action_group_activate_action(G_ACTION_GROUP(app), "deliver-links",
                                           g_variant_new_strv(v.data(), static_cast<gssize>(v.size())));
        } else {
            g_application_activate(G_APPLICATION(app));
        }
        // D-Bus messages are sent in the background; without this flush the process could exit
        // before the handover is written.
        if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app)))
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        std::fprintf(stderr, "[startup] Selvane is already running; handed over to it\n");
        g_object_unref(app);
        return 0;
    }
    // Only the first instance gets here. Its own links are stored before the families are
    // initialised.
    LaunchLinks::instance().set_initial(cl.links);
    if (cl.options.dev) {
        if (auto o = url_origin(context.config.dev_url)) allow_dev_origin(*o);
    }

    if (auto r = runtime.start(app, router); !r) {
        std::fprintf(stderr, "[startup] error while running the application: %s\n", r.err().c_str());
        g_object_unref(app);
        return kStartupFailed;
    }
    // The last families to be added, as init_families() below needs them registered.
    register_core_families(router, wrap);
    if (auto r = router.init_families(); !r) {
        std::fprintf(stderr, "[startup] error while running the application: %s\n", r.err().c_str());
        g_object_unref(app);
        return kStartupFailed;
    }

    // Connected once everything above has succeeded, so windows are created only with the families
    // ready.
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), &state);
    // Only the program name is passed on. The real arguments are already parsed, and with the
    // default flags GApplication would refuse a link as a file it cannot open.
    char* args[] = {const_cast<char*>(argv0), nullptr};
    const int status = g_application_run(G_APPLICATION(app), 1, args);
    g_object_unref(app);
    return status;
}

}  // namespace selvane::shell
