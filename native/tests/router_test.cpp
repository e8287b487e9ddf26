/*
 * Checks label_matches with a table of globs: a star stands for any run of characters, even none,
 * several may appear, and the whole label must fit.
 */
#include <gtest/gtest.h>

#include "bridge/router.hpp"

using namespace selvane;

TEST(LabelMatches, Globs) {
    struct Case { const char* pattern; const char* label; bool match; };
    const Case cases[] = {
        {"main", "main", true},   {"main", "main2", false}, {"yt_*", "yt_1700000000000", true},
        {"yt_*", "yt_", true},    {"yt_*", "xyt_1", false}, {"*", "", true},
        {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},
    };
    for (const auto& c : cases) EXPECT_EQ(label_matches(c.pattern, c.label), c.match) << c.pattern << " " << c.label;
}
