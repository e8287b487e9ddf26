#include "host/host_context.hpp"

#include <cstdlib>
#include <sstream>

namespace selvane::host {
namespace {

std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string(fallback);
}

// The granted commands, by family (the same grant the app's windows hold).
const char* const kGrants[][2] = {
    {"app", "bundle_type identifier name register_listener remove_listener shell_version version"},
    {"deep-link", "get_current"},
    {"dialog", "message open save"},
    {"event", "emit emit_to listen unlisten"},
    {"fs",
     "copy_file exists mkdir open read_dir read_file read_text_file read_text_file_lines "
     "read_text_file_lines_next remove stat write write_file write_text_file scope-app-index "
     "scope-app-recursive"},
    {"http", "fetch fetch_cancel fetch_cancel_body fetch_read_body fetch_send"},
    {"image", "from_bytes from_path new rgba size"},
    {"menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
     "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
     "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
    {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
    {"process", "restart"},
    {"resources", "close"},
    {"shell", "open"},
    {"secret", "get_or_create"},
    {"sql", "close execute load select"},
    {"tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_menu set_show_menu_on_left_click "
     "set_temp_dir_path set_title set_tooltip set_visible"},
    {"updater", "check download download_and_install install"},
    {"webview",
     "create_webview_window get_all_webviews internal_toggle_devtools webview_position webview_size"},
    {"window",
     "available_monitors create current_monitor cursor_position destroy get_all_windows inner_position "
     "inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled is_focused "
     "is_fullscreen is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible "
     "monitor_from_point outer_position outer_size primary_monitor scale_factor theme title"},
};

}  // namespace

AppContext make_host_context() {
    AppContext ctx;
    ctx.config.identifier = "com.selvane.app";
    ctx.config.product_name = "Selvane";
    ctx.config.version = "1.0.52";
    WindowConfig main;
    main.spec = WindowSpec{"main", "index.html", "Selvane", 1400, 900, 1024, 700, true, false};
    ctx.config.windows.push_back(main);
    ctx.config.asset_scope = {"$APPLOCALDATA/**", "$APPDATA/**",        "$APPCONFIG/**",
                              "$HOME/Desktop/**", "$HOME/Downloads/**", "$HOME/Documents/**"};
    ctx.package = PackageInfo{"Selvane", "1.0.52", "Selvane", "selvane",
                              "Selvane - surgical procedure preferences for the operating team"};

    ctx.deployment.cloud_url = env_or("SELVANE_CLOUD_URL", "http://127.0.0.1:54321");
    ctx.deployment.update_endpoint =
        env_or("SELVANE_UPDATE_URL", "http://127.0.0.1:54321/updates/latest.json");
    ctx.deployment.update_pubkey = env_or("SELVANE_UPDATE_PUBKEY", "");
    ctx.deployment.site_url = env_or("SELVANE_SITE_URL", "http://127.0.0.1:54321");
    ctx.deployment.anthropic_base_url = env_or("SELVANE_ANTHROPIC_BASE_URL", "https://api.anthropic.com");

    ctx.config.plugins["deep-link"] = {{"schemes", {"selvane"}}};
    ctx.config.plugins["shell"] = {
        {"open", R"(^((mailto:\w+)|(tel:\w+)|(https?://.+)|(/.+)|([A-Za-z]:\\.+))$)"}};
    ctx.config.plugins["updater"] = {{"active", true},
                                     {"endpoints", {ctx.deployment.update_endpoint}},
                                     {"pubkey", ctx.deployment.update_pubkey},
                                     {"windows", {{"installMode", "passive"}}}};

    ctx.capability.windows = {"main", "yt_*"};
    for (const auto& grant : kGrants) {
        std::istringstream names(grant[1]);
        std::string command;
        while (names >> command)
            ctx.capability.allowed.insert("plugin:" + std::string(grant[0]) + "|" + command);
    }
    ctx.capability.http_allow = {ctx.deployment.cloud_url + "/*"};
    ctx.capability.fs_allow = {"$APPLOCALDATA", "$APPLOCALDATA/**", "$HOME",     "$HOME/**",
                               "$DESKTOP",      "$DESKTOP/**",      "$DOWNLOAD", "$DOWNLOAD/**",
                               "$DOCUMENT",     "$DOCUMENT/**"};
    return ctx;
}

}  // namespace selvane::host
