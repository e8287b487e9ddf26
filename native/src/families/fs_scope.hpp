// Where the file-system family may read and write, and how a path the page
// sends becomes the real path that is checked and then acted on.
//
// A path is expanded ("$HOME/x", or relative to a base folder), then resolved
// component by component: every symbolic link, dangling ones included, is
// replaced by its target and ".." is applied to the real parent. Matching and
// the file operation both use that resolved path, so neither ".." nor a link
// leads out of scope.
//
// Thread-safety: pure functions; FsScope is immutable after construction.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/paths.hpp"
#include "bridge/result.hpp"

namespace selvane {

// The folder numbers the page uses for `baseDir` and `directory`:
//   1 audio, 2 cache ($XDG_CACHE_HOME), 3 config ($XDG_CONFIG_HOME),
//   4 data and 5 local data ($XDG_DATA_HOME), 6 documents, 7 downloads,
//   8 pictures, 9 public, 10 videos, 12 temp, 13 app config, 14 app data,
//   15 app local data, 16 app cache, 17 app log, 18 desktop, 19 executables,
//   20 fonts, 21 home, 22 runtime ($XDG_RUNTIME_DIR), 23 templates.
// 11 (resources) has no folder: the app's resources are embedded in it.
result<std::string> base_directory(int number, const AppPaths& paths);

// The absolute real path of `path` (which must be absolute): links followed,
// "." and ".." applied, missing trailing parts kept as written.
result<std::string> resolve_real_path(const std::string& path);

// True when `path` is `base` or lies below it (both resolved).
bool path_within(const std::string& path, const std::string& base);

class FsScope {
public:
    // allow/deny: patterns "$VAR", "$VAR/**" or absolute paths, optionally
    // ending in "/**" (the folder and everything below it).
    FsScope(const AppPaths& paths, const std::vector<std::string>& allow,
            const std::vector<std::string>& deny);

    // Reads: the granted patterns, the app's own folders, and paths the user
    // picked in a dialog during this run.
    bool may_read(const std::string& real_path) const;
    // Writes, copy targets, removes: only the app's own folders and picked paths.
    bool may_write(const std::string& real_path) const;

private:
    struct Pattern {
        std::string base;
        bool recursive = false;
    };
    static bool matches(const std::vector<Pattern>& patterns, const std::string& path);
    static bool picked(const std::string& real_path);
    std::vector<Pattern> allow_, deny_, app_dirs_;
};

// The page's path argument, expanded and resolved; relative paths need a base folder.
// Refusal: "forbidden path: <path as given>".
result<std::string> expand_page_path(const std::string& path, std::optional<int> base_dir,
                                     const AppPaths& paths);

}  // namespace selvane
