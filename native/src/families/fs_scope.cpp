/*
 * Turns a path sent by the page into a real path and decides whether it may be read or written.
 * expand_page_path finds the starting folder through base_directory or AppPaths::expand and hands
 * the result to resolve_real_path, which walks it part by part on disk. FsScope puts its patterns
 * through the same walk when it is built, so the later checks are plain text comparisons between
 * resolved paths. For that reason may_read and may_write must be given a path that has already
 * been resolved.
 */
#include "families/fs_scope.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>

#include "families/picked_paths.hpp"

namespace selvane {
namespace {

// Repeated, leading and trailing slashes yield no empty parts: "/a//b/" gives "a" and "b", and "/"
// gives none.
std::deque<std::string> split(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// No parts at all means the root, so the result is never empty.
std::string join(const std::vector<std::string>& parts) {
    std::string s;
    for (const auto& p : parts) s += "/" + p;
    return s.empty() ? "/" : s;
}

std::string parent_of(const std::string& dir) { return std::filesystem::path(dir).parent_path().string(); }

// A variable set to an empty text counts as unset, so the fallback still applies.
std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

}  // namespace

// Folders come back as configured, with links still in them; expand_page_path resolves them
// afterwards. The page sends these numbers, so renumbering a case would silently point it at
// another folder.
result<std::string> base_directory(int number, const AppPaths& paths) {
    switch (number) {
        case 1:
            return paths.audio_dir;
        case 2:
            return parent_of(paths.cache_dir);
        case 3:
            return parent_of(paths.config_dir);
        case 4:
        case 5:
            return parent_of(paths.data_dir);
        case 6:
            return paths.document_dir;
        case 7:
            return paths.download_dir;
        case 8:
            return paths.picture_dir;
        case 9:
            return paths.public_dir;
        case 10:
            return paths.video_dir;
        case 12:
            return env_or("TMPDIR", "/tmp");
        case 13:
            return paths.config_dir;
        case 14:
            return paths.data_dir;
        case 15:
            return paths.local_data_dir;
        case 16:
            return paths.cache_dir;
        case 17:
            return paths.local_data_dir + "/logs";
        case 18:
            return paths.desktop_dir;
        case 19:
            return paths.executable_dir;
        case 20:
            return paths.font_dir;
        case 21:
            return paths.home;
        case 22:
            if (paths.runtime_dir.empty())
                return fail("the session has no runtime folder (XDG_RUNTIME_DIR is not set)");
            return paths.runtime_dir;
        case 23:
            return paths.template_dir;
        default:
            return fail("unknown base directory " + std::to_string(number));
    }
}

result<std::string> resolve_real_path(const std::string& path) {
    if (path.empty() || path[0] != '/') return fail("not an absolute path: " + path);
    std::deque<std::string> todo = split(path);
    std::vector<std::string> done;
    int links = 0;
    while (!todo.empty()) {
        std::string part = std::move(todo.front());
        todo.pop_front();
        if (part == ".") continue;
        // `done` holds no link, so its lexical parent is the real parent.
        if (part == "..") {
            // ".." at the root stays at the root.
            if (!done.empty()) done.pop_back();
            continue;
        }
        done.push_back(std::move(part));
        const std::string current = join(done);
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            continue;  // missing parts stay as written
        if (++links > 40) return fail("too many levels of symbolic links: " + path);
        // The size can be reported as 0, as for links in /proc, or change before readlink runs,
        // hence the spare room. readlink writes no terminator, so its return value sets the
        // length.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        auto n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) return fail("cannot read the link " + current);
        target.resize(static_cast<std::size_t>(n));
        // A relative target starts from the folder holding the link, so only the link's own name
        // is dropped; an absolute target starts again from the root.
        done.pop_back();
        if (!target.empty() && target[0] == '/') done.clear();
        auto more = split(target);
        todo.insert(todo.begin(), more.begin(), more.end());
    }
    return join(done);
}

// The base must be followed by a slash or by the end: "/data/app2" begins with "/data/app" but is
// not within it. The root is handled first because it already ends in its slash, so the last test
// would reject "/etc".
bool path_within(const std::string& path, const std::string& base) {
    if (base == "/") return !path.empty() && path[0] == '/';
    if (path.size() < base.size() || path.compare(0, base.size(), base) != 0) return false;
    return path.size() == base.size() || path[base.size()] == '/';
}

FsScope::FsScope(const AppPaths& paths, const std::vector<std::string>& allow,
                 const std::vector<std::string>& deny) {
    auto load = [&](const std::vector<std::string>& in, std::vector<Pattern>& out) {
        for (std::string p : in) {
            Pattern pat;
            if (p.size() >= 3 && p.compare(p.size() - 3, 3, "/**") == 0) {
                pat.recursive = true;
                p.resize(p.size() - 3);
            }
            // Only folder patterns are meaningful here; anything with other
            // wildcards grants nothing rather than too much.
            if (p.find('*') != std::string::npos) continue;
            auto expanded = paths.expand(p);
            if (!expanded) continue;
            auto real = resolve_real_path(*expanded);
            if (!real) continue;
            pat.base = *real;
            out.push_back(pat);
        }
    };
    load(allow, allow_);
    load(deny, deny_);
    // The app's own folders use the same loader, so they still match when the home folder is
    // reached through a link.
    load({paths.config_dir + "/**", paths.data_dir + "/**", paths.local_data_dir + "/**"}, app_dirs_);
}

bool FsScope::matches(const std::vector<Pattern>& patterns, const std::string& path) {
    for (const auto& p : patterns) {
        if (p.recursive ? path_within(path, p.base) : path == p.base) return true;
    }
    return false;
}

bool FsScope::picked(const std::string& real_path) {
    if (picked_paths::contains(real_path)) return true;
    // A folder the user picked covers what lies below it.
    std::error_code ec;
    // The walk stops before the root, which has no relative part. With `ec`, is_directory answers
    // false on an error instead of throwing.
    for (auto p = std::filesystem::path(real_path).parent_path(); p.has_relative_path();
         p = p.parent_path()) {
        if (picked_paths::contains(p.string()) && std::filesystem::is_directory(p, ec)) return true;
    }
    return false;
}

// A pick is tested first and so wins over a deny pattern, which in turn wins over the granted
// patterns and the app's own folders.
bool FsScope::may_read(const std::string& real_path) const {
    if (picked(real_path)) return true;
    if (matches(deny_, real_path)) return false;
    return matches(allow_, real_path) || matches(app_dirs_, real_path);
}

// allow_ is not consulted: a granted pattern gives reading, not writing.
bool FsScope::may_write(const std::string& real_path) const {
    if (picked(real_path)) return true;
    if (matches(deny_, real_path)) return false;
    return matches(app_dirs_, real_path);
}

// The base folder matters only for an empty path, which means the folder itself, and for a
// relative one; a path starting with "$" or "/" ignores it.
result<std::string> expand_page_path(const std::string& path, std::optional<int> base_dir,
                                     const AppPaths& paths) {
    const std::string refused = "forbidden path: " + path;
    // The system calls further on end a path at its first NUL, so they would act on a shorter path
    // than the one checked.
    if (path.find('\0') != std::string::npos || (path.empty() && !base_dir)) return fail(refused);
    std::string full;
    if (path.empty()) {
        auto base = base_directory(*base_dir, paths);
        if (!base) return base.take_error();
        full = *base;
    } else if (path[0] == '$') {
        auto expanded = paths.expand(path);
        if (!expanded) return fail(refused);
        full = *expanded;
    } else if (path[0] == '/') {
        full = path;
    } else if (base_dir) {
        auto base = base_directory(*base_dir, paths);
        if (!base) return base.take_error();
        full = *base + "/" + path;
    } else {
        return fail(refused);
    }
    auto real = resolve_real_path(full);
    if (!real) return fail(refused);
    return real;
}

}  // namespace selvane
