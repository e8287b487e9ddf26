// What plugin:shell|open accepts, as pure checks: the configured pattern
// first, then per kind of target the rules of this system.
#pragma once

#include <regex>
#include <string>

#include "app/paths.hpp"
#include "bridge/result.hpp"

namespace selvane {

// Mail and telephone links, http and https URLs, absolute POSIX paths and
// Windows paths with a drive letter. The mail alternative takes a real
// address ("mailto:a@b.com?subject=Hi"), the telephone one a number with
// the usual separators ("tel:+1 555 0100"). A mail query carries only
// subject, body, cc, bcc and to: several mail programs also honour fields
// such as attach=, which would send a local file.
inline constexpr const char* kShellOpenPattern =
    R"(^((mailto:[\w.+-]+(@[\w-]+(\.[\w-]+)*)?(\?(subject|body|cc|bcc|to)=[^&\s]*(&(subject|body|cc|bcc|to)=[^&\s]*)*)?)|(tel:\+?[\d\s().-]*\d[\d\s().-]*)|(https?://.+)|(/.+)|([A-Za-z]:\\.+))$)";

enum class OpenKind { WebUrl, MailOrTel, File, WindowsPath };

struct OpenTarget {
    OpenKind kind;
    std::string text;
};

class OpenPattern {
public:
    // Throws std::regex_error for a pattern that does not compile.
    explicit OpenPattern(std::string pattern)
        : text_(std::move(pattern)), re_(text_, std::regex::ECMAScript) {}
    const std::string& text() const { return text_; }
    // Refused: "Scoped command argument at position 0 was found, but failed regex validation <pattern>".
    result<OpenTarget> check(const std::string& target) const;

private:
    std::string text_;
    std::regex re_;
};

// True when every field of a mail link's query is one of subject, body, cc,
// bcc and to (names as written, not decoded); checked whatever the pattern.
bool mail_query_allowed(const std::string& target);

// A file opens only if its real path lies inside the app's own data or
// configuration folders, or the user picked it in a dialog during this run;
// never a program or a launcher (executable bit, ".desktop"). Returns the
// real path.
result<std::string> check_open_file(const AppPaths& paths, const std::string& path);

}  // namespace selvane
