// Where a window of the app may go (pure; no GTK). A window stays on the
// origins it was made for: the app's own, and for a video window the origin
// of the player it was opened at. A link the user clicks to anywhere else
// goes to the system's opener; every other navigation elsewhere is refused.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace selvane::shell {

enum class NavigationVerdict { Allow, OpenOutside, Refuse };

// "scheme://authority" of an address in lower case, or "" when it has none.
inline std::string navigation_origin(const std::string& uri) {
    const auto scheme_end = uri.find("://");
    if (scheme_end == std::string::npos || scheme_end == 0) return {};
    std::string origin = uri.substr(0, uri.find_first_of("/?#", scheme_end + 3));
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

// `allowed` holds the window's origins ("selvane-app://localhost", ...).
// `link_click`: the navigation comes from the user clicking a link.
inline NavigationVerdict decide_navigation(const std::string& uri, const std::vector<std::string>& allowed,
                                           bool link_click) {
    const std::string origin = navigation_origin(uri);
    if (!origin.empty() && std::find(allowed.begin(), allowed.end(), origin) != allowed.end())
        return NavigationVerdict::Allow;
    // Frames of the page's own making (an empty frame, a document written by the page).
    std::string lower = uri.substr(0, 12);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool own_frame =
        lower.rfind("about:", 0) == 0 || lower.rfind("blob:", 0) == 0 || lower.rfind("data:", 0) == 0;
    if (own_frame) return link_click ? NavigationVerdict::Refuse : NavigationVerdict::Allow;
    const bool outside_kind = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 ||
                              lower.rfind("mailto:", 0) == 0 || lower.rfind("tel:", 0) == 0;
    return link_click && outside_kind ? NavigationVerdict::OpenOutside : NavigationVerdict::Refuse;
}

}  // namespace selvane::shell
