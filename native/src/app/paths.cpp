/*
 * Works out the user's folders from the environment and the XDG `user-dirs.dirs` file, and puts
 * them in place of a leading variable in path patterns. `for_identifier` fills the whole object,
 * and `expand` then only reads it. Nothing here creates a folder or checks that it exists.
 */
#include "app/paths.hpp"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace selvane {
namespace {

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

// Reads a folder of $XDG_CONFIG_HOME/user-dirs.dirs, falling back to $HOME/<default>.
std::string user_dir(const std::string& home, const std::string& config_home, const std::string& key,
                     const std::string& fallback) {
    // If the file cannot be opened, the first `getline` fails and the fallback is used.
    std::ifstream in(config_home + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = "XDG_" + key + "_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::string v = line.substr(prefix.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // The 5 is the length of "$HOME": with the home /home/u, the entry "$HOME/Bilder" gives
        // /home/u/Bilder.
        if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
        // Only an absolute path is accepted. Otherwise the search goes on, and a later line with
        // the same key can still supply the folder.
        if (!v.empty() && v.front() == '/') return v;
    }
    return home + "/" + fallback;
}

}  // namespace

AppPaths AppPaths::for_identifier(const std::string& given) {
    // A context built without an identifier (some tests) still gets the app's folders.
    const std::string identifier = given.empty() ? "com.selvane.app" : given;
    AppPaths p;
    p.home = env_or("HOME", "/");
    const std::string config_home = env_or("XDG_CONFIG_HOME", p.home + "/.config");
    const std::string data_home = env_or("XDG_DATA_HOME", p.home + "/.local/share");
    const std::string cache_home = env_or("XDG_CACHE_HOME", p.home + "/.cache");
    p.config_dir = config_home + "/" + identifier;
    p.data_dir = data_home + "/" + identifier;
    // Local and ordinary application data share one folder here.
    p.local_data_dir = p.data_dir;
    p.cache_dir = cache_home + "/" + identifier;
    p.desktop_dir = user_dir(p.home, config_home, "DESKTOP", "Desktop");
    p.download_dir = user_dir(p.home, config_home, "DOWNLOAD", "Downloads");
    p.document_dir = user_dir(p.home, config_home, "DOCUMENTS", "Documents");
    p.picture_dir = user_dir(p.home, config_home, "PICTURES", "Pictures");
    p.video_dir = user_dir(p.home, config_home, "VIDEOS", "Videos");
    p.audio_dir = user_dir(p.home, config_home, "MUSIC", "Music");
    p.public_dir = user_dir(p.home, config_home, "PUBLICSHARE", "Public");
    p.template_dir = user_dir(p.home, config_home, "TEMPLATES", "Templates");
    p.font_dir = data_home + "/fonts";
    p.executable_dir = env_or("XDG_BIN_HOME", p.home + "/.local/bin");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // There is no fallback for this folder: unset or relative leaves it empty.
    p.runtime_dir = runtime && runtime[0] == '/' ? runtime : "";
    return p;
}

// A variable counts only at the very start; other patterns come back as they are. For "$APPDATA/x"
// the name ends at index 8 and "/x" is appended to the folder.
std::optional<std::string> AppPaths::expand(const std::string& pattern) const {
    if (pattern.empty() || pattern[0] != '$') return pattern;
    std::size_t end = 1;
    // The cast matters because `isalnum` is undefined for negative `char` values, which UTF-8
    // bytes can be.
    while (end < pattern.size() && (std::isalnum(static_cast<unsigned char>(pattern[end])) || pattern[end] == '_'))
        ++end;
    const std::string var = pattern.substr(1, end - 1);
    const std::map<std::string, const std::string*> vars = {
        {"APPLOCALDATA", &local_data_dir}, {"APPDATA", &data_dir},     {"APPCONFIG", &config_dir},
        {"APPCACHE", &cache_dir},          {"HOME", &home},            {"DESKTOP", &desktop_dir},
        {"DOWNLOAD", &download_dir},       {"DOCUMENT", &document_dir}, {"PICTURE", &picture_dir},
        {"VIDEO", &video_dir},             {"AUDIO", &audio_dir},
    };
    auto it = vars.find(var);
    // The whole name must match, so "$HOMEX" or a lone "$" yields no value instead of a wrong
    // path. The folders for fonts, templates, public files, executables and runtime data have no
    // variable either.
    if (it == vars.end()) return std::nullopt;
    return *it->second + pattern.substr(end);
}

}  // namespace selvane
