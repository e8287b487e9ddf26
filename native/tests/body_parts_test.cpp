// Joining a raw body the page sent in parts: any order gives the same bytes,
// and a part that does not fit refuses the whole body without keeping it.
#include "bridge/body_parts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace selvane;

namespace {

// The fixed seed makes the bytes repeatable, and a shorter pattern is the beginning of a longer
// one.
bytes pattern(std::size_t n) {
    bytes b(n);
    std::mt19937 rng(7);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// Part i of `whole` cut into `count` parts, as the page cuts it.
bytes cut(const bytes& whole, std::size_t i, std::size_t count) {
    // The part size is rounded up, so the last part may be shorter: 11 bytes in 3 parts are cut
    // into 4, 4 and 3. The clamping below keeps begin and end inside the body when the parts run
    // past it.
    const std::size_t size = (whole.size() + count - 1) / count;
    const std::size_t begin = std::min(whole.size(), i * size);
    const std::size_t end = std::min(whole.size(), begin + size);
    return bytes(whole.begin() + static_cast<long>(begin), whole.begin() + static_cast<long>(end));
}

// The upload name is the same for all bodies, so tests that need separate bodies tell them apart
// by the key passed to add.
BodyPart part(std::size_t i, std::size_t count, std::size_t total) { return BodyPart{"u1", i, count, total}; }

}  // namespace

TEST(BodyParts, PartsInAnyOrderGiveTheWholeBodyOnceTheLastComes) {
    for (std::size_t total : {10u, 11u, 1000u, 4097u}) {
        for (std::size_t count : {2u, 3u, 7u}) {
            // Skips splits the header parser refuses. For example, 10 bytes in 7 parts gives a
            // size of 2, and parts 5 and 6 would be empty.
            if (!parse_body_part("u 0 " + std::to_string(count) + " " + std::to_string(total))) continue;
            const bytes whole = pattern(total);
            std::vector<std::size_t> order(count);
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(total + count)));
            BodyParts parts;
            for (std::size_t k = 0; k < count; ++k) {
                auto out = parts.add("key", part(order[k], count, total), cut(whole, order[k], count), 0);
                // The body is complete when the last missing part arrives, whatever its index.
                // Until then add answers Taken.
                if (k + 1 < count) {
                    ASSERT_TRUE(std::holds_alternative<BodyParts::Taken>(out)) << total << "/" << count;
                } else {
                    ASSERT_TRUE(std::holds_alternative<bytes>(out)) << total << "/" << count;
                    EXPECT_EQ(std::get<bytes>(out), whole);
                }
            }
            EXPECT_EQ(parts.waiting_bodies(), 0u);
            EXPECT_EQ(parts.waiting_bytes(), 0u);
        }
    }
}

TEST(BodyParts, BodiesOfOtherKeysAreKeptApart) {
    const bytes a = pattern(100), b(100, 0xab);
    BodyParts parts;
    EXPECT_TRUE(std::holds_alternative<BodyParts::Taken>(parts.add("frame a", part(0, 2, 100), cut(a, 0, 2), 0)));
    EXPECT_TRUE(std::holds_alternative<BodyParts::Taken>(parts.add("frame b", part(1, 2, 100), cut(b, 1, 2), 0)));
    // std::get throws if the answer is not a body, so this also checks that the body is complete.
    // The second body's parts come in reverse order.
    EXPECT_EQ(std::get<bytes>(parts.add("frame a", part(1, 2, 100), cut(a, 1, 2), 0)), a);
    EXPECT_EQ(std::get<bytes>(parts.add("frame b", part(0, 2, 100), cut(b, 0, 2), 0)), b);
}

TEST(BodyParts, APartThatDoesNotFitRefusesTheWholeBody) {
    const bytes whole = pattern(300);
    struct Case {
        const char* name;
        BodyPart bad;
        bytes data;
        std::string reason;
    };
    // The expected part size is 100. In the two "other" cases the data fits its own header (75
    // bytes for 4 parts, 101 for a total of 301), so only the disagreement with the first part can
    // be the reason.
    const std::vector<Case> cases = {
        {"short part", part(1, 3, 300), bytes(99), "part 1 of the body is 99 bytes, expected 100"},
        {"again", part(0, 3, 300), cut(whole, 0, 3), "part 0 of the body came twice"},
        {"other count", part(1, 4, 300), cut(whole, 1, 4), "the parts of one body disagree on its size"},
        {"other total", part(1, 3, 301), cut(pattern(301), 1, 3), "the parts of one body disagree on its size"},
    };
    for (const auto& c : cases) {
        BodyParts parts;
        ASSERT_TRUE(std::holds_alternative<BodyParts::Taken>(parts.add("key", part(0, 3, 300), cut(whole, 0, 3), 0)));
        auto out = parts.add("key", c.bad, c.data, 0);
        ASSERT_TRUE(std::holds_alternative<error>(out)) << c.name;
        EXPECT_EQ(std::get<error>(out).text, c.reason) << c.name;
        // The bytes are released at once, while the reason stays remembered for the part still to
        // come.
        EXPECT_EQ(parts.waiting_bytes(), 0u) << c.name;
        // The part still to come gets the same reason, and then nothing is kept.
        auto later = parts.add("key", part(2, 3, 300), cut(whole, 2, 3), 0);
        ASSERT_TRUE(std::holds_alternative<error>(later)) << c.name;
        EXPECT_EQ(std::get<error>(later).text, c.reason) << c.name;
        EXPECT_EQ(parts.waiting_bodies(), 0u) << c.name;
    }
}

TEST(BodyParts, AWrongFirstPartKeepsNothing) {
    BodyParts parts;
    // The size is checked on the first part too. No earlier part was accepted, so no record is
    // left behind, unlike in the test above.
    auto out = parts.add("key", part(2, 3, 300), bytes(101), 0);
    ASSERT_TRUE(std::holds_alternative<error>(out));
    EXPECT_EQ(std::get<error>(out).text, "part 2 of the body is 101 bytes, expected 100");
    EXPECT_EQ(parts.waiting_bodies(), 0u);
}

TEST(BodyParts, ABodyLeftUnfinishedIsDroppedOnceItsPartsStop) {
    const bytes whole = pattern(200);
    BodyParts parts;
    parts.add("left", part(0, 2, 200), cut(whole, 0, 2), 0);
    // Only 100 bytes have come, but the whole announced total of 200 is counted from the first
    // part on.
    EXPECT_EQ(parts.waiting_bytes(), 200u);
    // The last argument is the current time. At exactly the timeout the first body is still kept,
    // so two are waiting.
    parts.add("other", part(0, 2, 200), cut(whole, 0, 2), kBodyPartTimeoutUs);
    EXPECT_EQ(parts.waiting_bodies(), 2u);
    // One step past the timeout this call drops "left" and also completes "other", which leaves
    // nothing waiting.
    parts.add("other", part(1, 2, 200), cut(whole, 1, 2), kBodyPartTimeoutUs + 1);
    EXPECT_EQ(parts.waiting_bodies(), 0u);
    EXPECT_EQ(parts.waiting_bytes(), 0u);
}

TEST(BodyParts, MoreThanTheBridgeHoldsIsRefusedBeforeAnythingIsKept) {
    BodyParts parts;
    const std::size_t total = kMaxWaitingBodyBytes + 1, count = kMaxBodyParts;
    // The part has the exact size its header calls for, so the total, one byte over the limit, is
    // the only reason to refuse it.
    const std::size_t size = (total + count - 1) / count;
    auto out = parts.add("key", part(0, count, total), bytes(size), 0);
    ASSERT_TRUE(std::holds_alternative<error>(out));
    EXPECT_NE(std::get<error>(out).text.find("more than the bridge holds at once"), std::string::npos);
    EXPECT_EQ(parts.waiting_bytes(), 0u);
}

TEST(BodyParts, TheHeaderNamesOnePartOfABodyInParts) {
    auto good = parse_body_part("a1-Z 2 3 300");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->upload, "a1-Z");
    EXPECT_EQ(good->index, 2u);
    EXPECT_EQ(good->count, 3u);
    EXPECT_EQ(good->total, 300u);
    // Refused are missing, extra, non-numeric or negative fields, a "/" in the name, a double
    // space, a single part, an index equal to the count, and fewer bytes than parts. A count of
    // 5000 is refused although 10000 bytes would fill the parts, and 7 parts of 10 bytes would
    // leave some empty.
    for (const char* bad : {"", "u 0 2", "u 0 2 10 5", "u x 2 10", "u 0 2 -10", "u/1 0 2 10", "u  0 2 10",
                            "u 0 1 10", "u 2 2 10", "u 0 2 1", "u 0 5000 10000", "u 0 7 10"}) {
        EXPECT_FALSE(parse_body_part(bad)) << '"' << bad << '"';
    }
}
