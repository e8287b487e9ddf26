/*
 * Builds a content security policy from a set of origins and looks for whole directives in the
 * text. The searched strings run up to the semicolon, so an extra source at the end of a list
 * fails too.
 */
#include <gtest/gtest.h>

#include "shell/content_policy.hpp"

using namespace selvane::shell;

TEST(ContentPolicy, ScriptsFromTheAppOnlyPicturesFromTheAppAndTheCloud) {
    ContentPolicyOrigins o;
    o.cloud = "https://cloud.example";
    // The cloud is listed again as a service, yet connect-src must name it once, next to its wss
    // twin.
    o.services = {"https://eutils.example", "https://cloud.example"};
    o.pictures = {"https://icons.example"};
    o.file_scheme = "selvane-file";
    const std::string csp = content_security_policy(o);
    EXPECT_NE(csp.find("script-src 'self';"), std::string::npos) << csp;
    EXPECT_NE(csp.find("img-src 'self' blob: data: selvane-file: https://cloud.example https://icons.example;"),
              std::string::npos)
        << csp;
    EXPECT_NE(csp.find("connect-src 'self' blob: data: selvane-file: https://cloud.example wss://cloud.example "
                       "https://eutils.example;"),
              std::string::npos)
        << csp;
    EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
    EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
}
