/*
 * Decides whether a target may go to the system handler and what kind of target it is, without
 * opening anything. The configured pattern is tested first, then the prefix picks the kind, and
 * mail queries are tested again even if the pattern let them pass. A File result is only a
 * classification by its leading slash: existence, location and permissions are settled by
 * check_open_file, which the caller runs next and whose resolved path it should use.
 */
#include "families/shell_open.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "families/net_url.hpp"
#include "families/picked_paths.hpp"

namespace selvane {
namespace {

namespace fs = std::filesystem;

// `real` must already be canonical. The slash added to the folder keeps siblings out: "/data/app"
// becomes "/data/app/", which "/data/app2/x" does not start with. The last comparison lets the
// folder itself count as inside. weakly_canonical also copes with a folder that does not exist
// yet.
bool inside(const std::string& real, const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    std::string base = fs::weakly_canonical(folder, ec).string();
    if (ec || base.empty()) return false;
    if (base.back() != '/') base += '/';
    return real.rfind(base, 0) == 0 || real + "/" == base;
}

}  // namespace

result<OpenTarget> OpenPattern::check(const std::string& target) const {
    // regex_match needs the whole target to match, so a configured pattern without ^ and $ is
    // still not satisfied by a mere part of it.
    if (!std::regex_match(target, re_))
        return fail("Scoped command argument at position 0 was found, but failed regex validation " + text_);
    std::string lower = target.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) {
        // Parsing serves only as a check; the original text is returned.
        auto parsed = parse_http_url(target);
        if (!parsed) return parsed.take_error();
        return OpenTarget{OpenKind::WebUrl, target};
    }
    if (lower.rfind("mailto:", 0) == 0 && !mail_query_allowed(target))
        return fail("A mail link may carry only a subject, a body and cc, bcc or to addresses: " + target);
    if (lower.rfind("mailto:", 0) == 0 || lower.rfind("tel:", 0) == 0)
        return OpenTarget{OpenKind::MailOrTel, target};
    if (!target.empty() && target[0] == '/') return OpenTarget{OpenKind::File, target};
    if (target.size() > 2 && std::isalpha(static_cast<unsigned char>(target[0])) && target[1] == ':')
        return OpenTarget{OpenKind::WindowsPath, target};
    // A configured pattern may let through more than the kinds above.
    return fail("Only web, mail and telephone links and files can be opened: " + target);
}

bool mail_query_allowed(const std::string& target) {
    auto q = target.find('?');
    if (q == std::string::npos) return true;
    static const char* const allowed[] = {"subject", "body", "cc", "bcc", "to"};
    std::size_t start = q + 1;
    // One field per round. In "?subject=Hi&attach=/x" the first name is "subject" and passes, the
    // second is "attach" and ends the loop with false. An empty field, as after a trailing "&",
    // has an empty name and is refused, and so is "Subject", since case counts.
    for (;;) {
        auto end = target.find('&', start);
        const std::string field =
            target.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string name = field.substr(0, field.find('='));
        if (std::none_of(std::begin(allowed), std::end(allowed), [&](const char* a) { return name == a; }))
            return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

result<std::string> check_open_file(const AppPaths& paths, const std::string& path) {
    std::error_code ec;
    // canonical follows every link and fails on a missing path, so a link placed in the app's
    // folder is judged by where it points.
    const std::string real = fs::canonical(path, ec).string();
    if (ec) return fail("There is no file at " + path + ".");
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) return fail("There is no file at " + path + ".");
    // A picked path is looked up both as given and resolved, so a file chosen through a link is
    // found under either spelling.
    const bool ours = inside(real, paths.local_data_dir) || inside(real, paths.data_dir) ||
                      inside(real, paths.config_dir) || picked_paths::contains(path) ||
                      picked_paths::contains(real);
    if (!ours)
        return fail("Only files in the app's own folders or chosen in a dialog can be opened: " + path);
    // Folders leave before the permission test, because on a folder the executable bits mean that
    // it may be entered.
    if (S_ISDIR(st.st_mode)) return real;
    std::string ext = fs::path(real).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Besides programs this refuses sockets, pipes and devices, which are not regular files.
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) || ext == ".desktop")
        return fail("Programs and launchers are never opened: " + path);
    return real;
}

}  // namespace selvane
