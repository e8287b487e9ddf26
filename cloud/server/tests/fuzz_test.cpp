// Bounded fuzzing of the parsers that read what a client sends: the REST query
// language, tokens, and realtime frames. Fixed seeds and iteration counts, so
// a failure repeats; each property names what must hold for every input.
#include <gtest/gtest.h>

#include <random>

#include "api_common.hpp"
#include "crypto.hpp"
#include "hub.hpp"
#include "phoenix.hpp"
#include "rest_query.hpp"

using namespace cloud;
using nlohmann::json;

namespace {

// Feeds random text, tokens and frames to the parsers and checks properties that hold whatever the
// input is. Each test seeds its own Gen and draws all its inputs from it, so the tests share no
// inputs or state. There are two kinds of property: arbitrary input must give a value or an error
// and never throw, and what was built from known parts must come back equal. Tests that build
// valid input run a quarter of the count, 5000 rounds.
constexpr int kIterations = 20000;

// Source of the random inputs. Every draw advances the one engine, so adding, removing or
// reordering a draw changes the later inputs of that test even though its seed stays the same.
class Gen {
public:
    explicit Gen(unsigned seed) : rng_(seed) {}

    // Uniform over 0 to n - 1. n must be at least 1: with 0 the upper bound wraps to the largest
    // size_t.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }

    // Text from the pieces of the query grammar, with some raw bytes among them.
    std::string soup(size_t max_pieces) {
        static const char* pieces[] = {
            "(",    ")",   ",",    ".",    "\"",    "\\",   ":",          "::",   "!",          "*",  " ",
            "not.", "or(", "and(", "in.(", "eq.",   "is.",  "null",       "desc", "nullsfirst", "id", "name",
            "a",    "_",   "-",    "%",    "inner", "text", "workspaces", ";",    "'",          "\n"};
        std::string out;
        size_t n = below(max_pieces + 1);
        for (size_t i = 0; i < n; ++i) {
            if (chance(10))
                out.push_back(static_cast<char>(below(256)));
            else
                out += pieces[below(std::size(pieces))];
        }
        return out;
    }

    // Any byte values, NUL and invalid UTF-8 included, so the result must not go into JSON that is
    // dumped: nlohmann's dump throws on invalid UTF-8 by default.
    std::string text(size_t max_len) {
        std::string out(below(max_len + 1), '\0');
        for (auto& c : out) c = static_cast<char>(below(256));
        return out;
    }

    // Valid UTF-8 (ASCII) text, for values that must survive JSON.
    std::string ascii(size_t max_len) {
        std::string out(below(max_len + 1), '\0');
        for (auto& c : out) c = static_cast<char>(32 + below(95));
        return out;
    }

    // Random JSON of any type. Arrays and objects are drawn only while depth is above 0 and pass
    // depth - 1 down, so value(0) is a scalar and the recursion ends.
    json value(int depth) {
        switch (below(depth > 0 ? 7 : 5)) {
            case 0:
                return nullptr;
            case 1:
                return chance(50);
            case 2:
                return static_cast<long long>(below(1u << 30)) - (1 << 29);
            case 3:
                return static_cast<double>(below(1000)) / 7.0;
            case 4:
                return ascii(12);
            case 5: {
                json a = json::array();
                for (size_t i = below(4); i > 0; --i) a.push_back(value(depth - 1));
                return a;
            }
            default: {
                json o = json::object();
                static const char* keys[] = {
                    "access_token", "config", "presence", "enabled", "postgres_changes",
                    "event",        "schema", "table",    "filter",  "key",
                    "payload",      "type",   "role",     "sub",     "exp"};
                for (size_t i = below(5); i > 0; --i) o[keys[below(std::size(keys))]] = value(depth - 1);
                return o;
            }
        }
    }

private:
    std::mt19937 rng_;
};

bool plain_name(const std::string& s) {
    // The unsigned type matters: std::isalnum is undefined for a negative value, which a plain
    // char can hold for bytes above 127. An empty string passes.
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == ' ')) return false;
    return true;
}

void expect_plain_names(const std::vector<rest::SelectItem>& items, const std::string& input) {
    for (auto& it : items) {
        if (it.kind == rest::SelectItem::Star) continue;
        // Everything a select names goes into SQL as an identifier: it must be a plain name.
        EXPECT_TRUE(plain_name(it.name) && plain_name(it.alias) && plain_name(it.cast) && plain_name(it.hint))
            << input;
        expect_plain_names(it.children, input);
    }
}

}  // namespace

TEST(FuzzRestQuery, EveryInputGetsAValueOrAnErrorAndNamesStayPlain) {
    Gen g(0x5e1a);
    for (int i = 0; i < kIterations; ++i) {
        std::string in = g.soup(24);
        // The same text goes to each parser in turn, so each also sees input shaped for another's
        // grammar. Where a result is discarded, the property is only that the call returns.
        auto sel = rest::parse_select(in);
        if (sel) expect_plain_names(*sel, in);
        auto filter = rest::parse_filter("col", in);
        if (filter) {
            EXPECT_EQ(filter->column, "col");
        }
        (void)rest::parse_logic(g.chance(50), g.chance(50), in);
        (void)rest::parse_order(in);  // its columns are looked up in the catalogue before any use
        // A fresh binding each round, since parse_binding_filter writes its result into the one it
        // is given.
        ChangeBinding b;
        b.filter = in;
        // An empty filter is exempt: only a filter with text has to yield an operator.
        if (parse_binding_filter(b) && !in.empty()) {
            EXPECT_FALSE(b.filter_op.empty()) << in;
        }
    }
}

TEST(FuzzRestQuery, SplittingKeepsEveryCharacter) {
    Gen g(0xc0ffee);
    for (int i = 0; i < kIterations; ++i) {
        std::string in = g.soup(24);
        auto parts = rest::split_top(in);
        std::string joined;
        // The comma goes back between parts, not before the first. This proves that nothing is
        // lost, not where the cuts fall: a,(b,c) rejoins the same from two parts or from three.
        for (size_t k = 0; k < parts.size(); ++k) joined += (k ? "," : "") + parts[k];
        EXPECT_EQ(joined, in);
    }
}

TEST(FuzzRestQuery, PlainFilterValuesComeBackAsWritten) {
    Gen g(0xf11e);
    // The operators in and is are left out because their values do not simply come back as
    // written: in fills a list, and is accepts only certain words.
    const char* ops[] = {"eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike"};
    for (int i = 0; i < kIterations / 4; ++i) {
        std::string value = g.text(16);
        std::string op = ops[g.chance(50) ? 0 : g.below(std::size(ops))];
        bool negate = g.chance(30);
        auto f = rest::parse_filter("c", (negate ? "not." : "") + op + "." + value);
        ASSERT_TRUE(f) << value;
        EXPECT_EQ(f->op, op);
        EXPECT_EQ(f->negate, negate);
        EXPECT_EQ(f->value, value);
    }
}

TEST(FuzzTokens, SignedClaimsComeBackAndAnyChangeIsRefused) {
    ASSERT_TRUE(init_crypto());
    Gen g(0x7a11);
    const std::string secret = "fuzz-secret-0123456789-0123456789-abc";
    Config cfg;
    cfg.jwt_secret = secret;
    for (int i = 0; i < kIterations / 4; ++i) {
        json claims = json::object();
        static const char* names[] = {"role", "sub", "session_id", "email", "aud"};
        for (size_t k = g.below(6); k > 0; --k)
            claims[g.chance(50) ? names[g.below(5)] : g.ascii(6)] = g.value(2);
        // A random key could spell exp, and its value could make the token count as expired at
        // time 1000. An exp nested inside another claim is plain data and stays.
        claims.erase("exp");
        std::string token = jwt_sign(claims, secret);
        auto back = jwt_verify(token, secret, 1000);
        ASSERT_TRUE(back) << token;
        EXPECT_EQ(*back, claims);
        EXPECT_FALSE(jwt_verify(token, secret + "x", 1000));

        // One changed character: refused, or (a spare low bit of a Base64 digit) the very same token content.
        std::string changed = token;
        size_t at = g.below(changed.size());
        char was = changed[at];
        // Redraws until the character differs; an unchanged token would verify and test nothing.
        do changed[at] = static_cast<char>(g.below(128));
        while (changed[at] == was);
        if (auto r = jwt_verify(changed, secret, 1000)) {
            EXPECT_EQ(*r, claims) << changed;
        }

        // Whatever a valid token claims, reading the caller answers a value or an error.
        (void)caller_from_token(token, cfg);
    }
}

TEST(FuzzTokens, GarbageIsRefused) {
    ASSERT_TRUE(init_crypto());
    Gen g(0xbad);
    for (int i = 0; i < kIterations; ++i) {
        // Half are raw bytes; the others have at least the two dots of a token, so they can get
        // past a check on the number of segments.
        std::string t = g.chance(50) ? g.text(60) : g.soup(8) + "." + g.soup(8) + "." + g.soup(8);
        EXPECT_FALSE(jwt_verify(t, "secret-secret-secret-secret-secret", 1000)) << t;
    }
}

TEST(FuzzPhoenix, FramesRoundTripInBothFramings) {
    Gen g(0x9b0e);
    for (int i = 0; i < kIterations / 4; ++i) {
        // The payload may be any JSON type, not just an object. Braced initialisers are evaluated
        // left to right, so the draws keep their order.
        PhoenixMessage m{g.ascii(4), g.ascii(4), g.ascii(20), g.ascii(12), g.value(3)};
        for (bool v2 : {true, false}) {
            // Decoding is not told which framing was used and has to recognise it from the frame.
            auto back = decode_phoenix(encode_phoenix(v2, m));
            ASSERT_TRUE(back);
            EXPECT_EQ(back->join_ref, m.join_ref);
            EXPECT_EQ(back->ref, m.ref);
            EXPECT_EQ(back->topic, m.topic);
            EXPECT_EQ(back->event, m.event);
            EXPECT_EQ(back->payload, m.payload);
        }
    }
}

TEST(FuzzPhoenix, AnyFrameDecodesOrIsDroppedAndAnyJoinParsesOrIsRefused) {
    Gen g(0x10e5);
    for (int i = 0; i < kIterations; ++i) {
        // Raw bytes rarely form JSON; a dumped value is valid JSON of a random shape, which
        // reaches the checks that come after parsing.
        std::string frame = g.chance(30) ? g.text(40) : g.value(4).dump();
        if (auto m = decode_phoenix(frame)) (void)parse_join(m->payload);
        // A join of the client's shape with its members swapped for values of any type.
        json payload{{"config",
                      {{"presence", {{"enabled", g.value(1)}, {"key", g.value(1)}}},
                       {"postgres_changes", json::array({{{"event", "*"},
                                                          {"schema", "public"},
                                                          {"table", g.value(1)},
                                                          {"filter", g.value(1)}}})}}},
                     {"access_token", g.value(1)}};
        if (g.chance(30)) payload["config"] = g.value(3);
        auto j = parse_join(payload);
        if (j) {
            for (auto& b : j->bindings)
                EXPECT_TRUE(b.event == "*" || b.event == "INSERT" || b.event == "UPDATE" ||
                            b.event == "DELETE");
        } else {
            EXPECT_FALSE(j.err().empty());
        }
        (void)text_member(g.value(2), "event");
    }
}
