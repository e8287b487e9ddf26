/*
 * Checks the verdict for a navigation from its address, the window's own origins and whether a
 * link was clicked. An address on a listed origin loads in place. A foreign https page opens
 * outside after a click and is refused without one, while file: and data: addresses are refused
 * even when clicked.
 */
#include <gtest/gtest.h>

#include "shell/navigation_policy.hpp"

using selvane::shell::decide_navigation;
using selvane::shell::NavigationVerdict;

TEST(NavigationPolicy, AWindowStaysOnItsOwnOrigins) {
    const std::vector<std::string> main = {"selvane-app://localhost"};
    const std::vector<std::string> video = {"selvane-app://localhost", "https://www.youtube-nocookie.com"};
    struct Case {
        const char* uri;
        const std::vector<std::string>* allowed;
        bool link_click;
        NavigationVerdict verdict;
    };
    const Case cases[] = {
        {"selvane-app://localhost/index.html", &main, false, NavigationVerdict::Allow},
        {"SELVANE-APP://LOCALHOST/test-host.html#x", &main, true, NavigationVerdict::Allow},
        {"https://attacker.example/session-expired", &main, true, NavigationVerdict::OpenOutside},
        {"mailto:team@example.org", &main, true, NavigationVerdict::OpenOutside},
        {"https://attacker.example/", &main, false, NavigationVerdict::Refuse},  // a script or a redirect
        {"selvane-app://localhost.attacker.example/", &main, false, NavigationVerdict::Refuse},
        {"file:///etc/passwd", &main, true, NavigationVerdict::Refuse},
        {"data:text/html,<p>x</p>", &main, true, NavigationVerdict::Refuse},
        {"about:blank", &main, false, NavigationVerdict::Allow},
        {"blob:selvane-app://localhost/1234", &main, false, NavigationVerdict::Allow},
        {"https://www.youtube-nocookie.com/embed/abc?autoplay=1", &video, false, NavigationVerdict::Allow},
        {"https://www.youtube-nocookie.com/embed/abc", &main, false, NavigationVerdict::Refuse},
        {"https://www.youtube.com/watch?v=abc", &video, true, NavigationVerdict::OpenOutside},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decide_navigation(c.uri, *c.allowed, c.link_click), c.verdict) << c.uri;
}
