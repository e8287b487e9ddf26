#include <gtest/gtest.h>

#include "shell/ipc_origin.hpp"

using selvane::shell::calling_origin;

TEST(CallingOrigin, ComesFromTheBrowsersHeaders) {
    struct Case {
        std::map<std::string, std::string> headers;
        const char* origin;
    };
    const Case cases[] = {
        {{{"origin", "https://www.youtube.com"}, {"referer", "selvane-app://localhost/"}}, "https://www.youtube.com"},
        {{{"origin", "null"}}, "null"},  // an opaque origin stays opaque
        {{{"referer", "selvane-app://localhost/index.html"}}, "selvane-app://localhost"},
        {{{"referer", "selvane-app://localhost"}}, "selvane-app://localhost"},
        {{{"referer", "selvane-app://localhost?x=1"}}, "selvane-app://localhost"},
        {{{"referer", "http://localhost:5173/notes/1#a"}}, "http://localhost:5173"},
        {{{"referer", "about:srcdoc"}}, ""},
        {{{"referer", "data:text/html,x"}}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(calling_origin(c.headers), c.origin);
}
