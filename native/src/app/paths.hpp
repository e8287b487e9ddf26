// The app's per-user folders, named after the identifier, found through the
// XDG variables so that a test can give each run a fresh home.
#pragma once

#include <optional>
#include <string>

namespace selvane {

struct AppPaths {
    std::string home;            // $HOME
    std::string config_dir;      // $XDG_CONFIG_HOME/<identifier>   ($APPCONFIG; the SQL family's folder)
    std::string data_dir;        // $XDG_DATA_HOME/<identifier>     ($APPDATA)
    std::string local_data_dir;  // $XDG_DATA_HOME/<identifier>     ($APPLOCALDATA, folder 15)
    std::string cache_dir;       // $XDG_CACHE_HOME/<identifier>
    std::string desktop_dir, download_dir, document_dir, picture_dir, video_dir, audio_dir, public_dir,
        template_dir;
    std::string font_dir;        // $XDG_DATA_HOME/fonts
    std::string executable_dir;  // $XDG_BIN_HOME, else $HOME/.local/bin
    std::string runtime_dir;     // $XDG_RUNTIME_DIR; empty when the session has none

    // An empty identifier stands for the app's own, "com.selvane.app".
    static AppPaths for_identifier(const std::string& identifier);
    // Expands a leading "$VAR" (APPLOCALDATA, APPDATA, APPCONFIG, HOME, DESKTOP,
    // DOWNLOAD, DOCUMENT, ...). Unknown variables give nullopt.
    std::optional<std::string> expand(const std::string& pattern) const;
};

}  // namespace selvane
