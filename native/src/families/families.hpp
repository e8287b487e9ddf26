// Factories of every command family. The shell (main) and the bridge host
// register them in the same order (app/startup.hpp).
#pragma once

#include "bridge/family.hpp"

namespace selvane {

// Core families, initialised first, in this order.
FamilyPtr make_path_family();
FamilyPtr make_event_family();
FamilyPtr make_window_family();
FamilyPtr make_webview_family();
FamilyPtr make_app_family();
FamilyPtr make_resources_family();
FamilyPtr make_image_family();
FamilyPtr make_menu_family();

// The application's families, registered and initialised in this order.
FamilyPtr make_sql_family();
FamilyPtr make_http_family();
FamilyPtr make_fs_family();
FamilyPtr make_dialog_family();
// The base name a save dialog may propose for a suggested name: no folder,
// no control characters, no leading "." or "~", at most 200 bytes ("download"
// when nothing is left).
std::string safe_save_name(const std::string& suggested);
// A save dialog's default path with its name made safe; an absolute folder
// stays unless it holds "..", where only the name is kept.
std::string safe_save_default(const std::string& default_path);
FamilyPtr make_shell_family();
FamilyPtr make_deep_link_family();
FamilyPtr make_updater_family();
FamilyPtr make_process_family();

// The vault's device secrets (OS secret store).
FamilyPtr make_secret_family();

}  // namespace selvane
