// Tables of cases for the pure parsers the requests go through.
#include <gtest/gtest.h>

#include "crypto.hpp"
#include "hub.hpp"
#include "phoenix.hpp"
#include "rest_query.hpp"
#include "storage_api.hpp"

using namespace cloud;

// Pins the exact results of the request parsers on fixed inputs, both accepted and refused, from
// select lists and filters to tokens and realtime joins. Several tests loop over a table and print
// the row's input on failure, since the failing statement is the same for all rows. ASSERT stops a
// test where going on would use a failed result or index past the end; EXPECT lets the remaining
// checks run. No test depends on another.
TEST(SelectList, EmbedsAliasesCastsAndHints) {
    auto r = rest::parse_select("id, n:name, sort_order::text, ws:workspaces!inner(id,name), workspace_members!fk_x(*)");
    ASSERT_TRUE(r) << r.err();
    auto& v = *r;
    // Five items from five commas: the one inside workspaces!inner(id,name) belongs to the embed.
    // The blanks after commas are dropped too, or the alias below would start with one.
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[1].alias, "n");
    EXPECT_EQ(v[1].name, "name");
    EXPECT_EQ(v[2].cast, "text");
    EXPECT_EQ(v[3].kind, rest::SelectItem::Embed);
    EXPECT_EQ(v[3].alias, "ws");
    // After the exclamation mark, inner sets this flag, whereas fk_x below is kept as the hint.
    EXPECT_TRUE(v[3].inner);
    EXPECT_EQ(v[3].children.size(), 2u);
    EXPECT_EQ(v[4].hint, "fk_x");
    EXPECT_EQ(v[4].children[0].kind, rest::SelectItem::Star);
}

TEST(SelectList, RefusesNamesThatCouldReachSql) {
    for (const char* bad : {"id;drop table x", "a\"b", "x(", "na me)", "a::text)--"}) {
        EXPECT_FALSE(rest::parse_select(bad)) << bad;
    }
}

TEST(Filters, OperatorsAndValues) {
    struct Case {
        const char* text;
        const char* op;
        bool negate;
        const char* value;
        size_t list;
    } cases[] = {
        {"eq.5", "eq", false, "5", 0},
        {"not.eq.a.b", "eq", true, "a.b", 0},  // the value keeps its dots
        {"in.(a,\"b,c\",d)", "in", false, "", 3},
        {"is.NULL", "is", false, "null", 0},
        {"ilike.*knee*", "ilike", false, "*knee*", 0},
        {"eq.", "eq", false, "", 0},                // empty value is a value
        {"eq.\"x\"", "eq", false, "\"x\"", 0},      // outside a logic tree quotes are part of the value
        {"like.a\\_%", "like", false, "a\\_%", 0},  // and so is a backslash
    };
    for (auto& c : cases) {
        auto r = rest::parse_filter("col", c.text);
        ASSERT_TRUE(r) << c.text << ": " << r.err();
        EXPECT_EQ(r->op, c.op) << c.text;
        EXPECT_EQ(r->negate, c.negate) << c.text;
        // A nonzero list compares only the number of items, and 0 compares the value instead. The
        // empty value in the in row is therefore not checked, and a row cannot expect an empty
        // list.
        if (c.list)
            EXPECT_EQ(r->list.size(), c.list) << c.text;
        else
            EXPECT_EQ(r->value, c.value) << c.text;
    }
    // The table checked only the count. The quotes around b,c are removed and its comma does not
    // split, which gives three items, not four.
    auto inlist = rest::parse_filter("col", "in.(a,\"b,c\",d)");
    EXPECT_EQ(inlist->list[1], "b,c");
    for (const char* bad : {"eq", "xx.1", "is.maybe", "in.a,b"}) EXPECT_FALSE(rest::parse_filter("c", bad)) << bad;
}

TEST(Filters, LogicTrees) {
    auto r = rest::parse_logic(true, false, "(a.eq.1,and(b.gt.2,c.is.null),not.d.eq.x)");
    ASSERT_TRUE(r) << r.err();
    // The comma inside and(...) belongs to that group, so the top level has three children, not
    // four.
    ASSERT_EQ(r->children.size(), 3u);
    EXPECT_TRUE(r->children[1].group);
    EXPECT_FALSE(r->children[1].any);
    EXPECT_TRUE(r->children[2].negate);
    EXPECT_FALSE(rest::parse_logic(true, false, "a.eq.1"));
    // Inside a tree a value may be quoted to hold commas and parentheses.
    auto quoted = rest::parse_logic(true, false, "(a.eq.\"x,(y)\",b.eq.\"z\")");
    ASSERT_TRUE(quoted) << quoted.err();
    // Unlike in a plain filter, the quotes are removed here, and the comma and parentheses between
    // them neither split nor close anything.
    EXPECT_EQ(quoted->children[0].value, "x,(y)");
    EXPECT_EQ(quoted->children[1].value, "z");
}

TEST(Nesting, DeepEmbedsAndLogicTreesAreRefusedNotRecursedInto) {
    // 17 must be refused and the shallow cases at the end must pass, so the limit can move only
    // between them. The largest depth could overflow the stack if each level recursed.
    for (int depth : {17, 1000, 200000}) {
        std::string embed, logic = "(";
        for (int i = 0; i < depth; ++i) embed += "a(", logic += "or(";
        embed += "b";
        logic += "c.eq.1";
        // Closes every level, so that depth is the only reason to refuse. Depth 2 gives a(a(b))
        // and (or(or(c.eq.1))), where logic needs one more parenthesis for the one it starts with.
        embed += std::string(depth, ')');
        logic += std::string(depth + 1, ')');
        EXPECT_FALSE(rest::parse_select(embed)) << depth;
        EXPECT_FALSE(rest::parse_logic(true, false, logic)) << depth;
    }
    EXPECT_TRUE(rest::parse_select("a(b(c(d)))"));
    EXPECT_TRUE(rest::parse_logic(true, false, "(a.eq.1,and(b.eq.2,or(c.eq.3)))"));
}

TEST(Order, DirectionsAndNulls) {
    auto r = rest::parse_order("a.desc.nullslast,b,c.asc.nullsfirst");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 3u);
    EXPECT_TRUE((*r)[0].desc);
    // An unset optional does not equal false, so this checks that nullslast was recorded, not
    // merely left out.
    EXPECT_EQ((*r)[0].nulls_first, false);
    EXPECT_FALSE((*r)[1].nulls_first.has_value());
    EXPECT_EQ((*r)[2].nulls_first, true);
    EXPECT_FALSE(rest::parse_order("a.sideways"));
}

TEST(Ranges, SatisfiableOrNot) {
    // first and last are inclusive and compared only when ok is true. Of 20 bytes, bytes=-3 asks
    // for the last three, 20 - 3 = 17 to 19, while bytes=20- starts past the last byte, 19, and is
    // refused.
    struct Case {
        const char* header;
        long long size, first, last;
        bool ok;
    } cases[] = {
        {"bytes=0-9", 20, 0, 9, true},     {"bytes=5-", 20, 5, 19, true},  {"bytes=-3", 20, 17, 19, true},
        {"bytes=10-99", 20, 10, 19, true},  // clipped to the end
        {"bytes=-50", 20, 0, 19, true},     {"bytes=20-", 20, 0, 0, false}, {"bytes=9-2", 20, 0, 0, false},
        {"items=0-1", 20, 0, 0, false},     {"bytes=a-b", 20, 0, 0, false}, {"bytes=0-0", 0, 0, 0, false},
    };
    for (auto& c : cases) {
        auto r = parse_range(c.header, c.size);
        EXPECT_EQ(r.has_value(), c.ok) << c.header;
        if (r && c.ok) {
            EXPECT_EQ(r->first, c.first) << c.header;
            EXPECT_EQ(r->last, c.last) << c.header;
        }
    }
}

TEST(ObjectNames, OnlyRelativeCleanPaths) {
    EXPECT_TRUE(safe_object_name("a/b/c_1.png"));
    // Two dots inside a longer segment are fine; a segment that is nothing but one or two dots is
    // refused.
    EXPECT_TRUE(safe_object_name("ws/x/y..z"));
    for (const char* bad : {"", "/a", "a/", "a//b", "a/../b", "./a", "a/.", "a\\b", "a\nb", "x.upload-1234"})
        EXPECT_FALSE(safe_object_name(bad)) << bad;
}

TEST(Multipart, FindsTheFilePart) {
    // The first part has no file name and must be passed over. The file's own bytes hold a CRLF
    // and two dashes, so a search for those without the boundary's name would cut it short.
    std::string body =
        "--XYZ\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n"
        "--XYZ\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\nContent-Type: image/png\r\n\r\n"
        "\x89PNG\r\n--not-the-end\r\n"
        "--XYZ--\r\n";
    auto f = multipart_file(body, "multipart/form-data; boundary=XYZ");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->content_type, "image/png");
    // The CRLF before the closing boundary belongs to the delimiter, not to the file.
    EXPECT_EQ(f->bytes, "\x89PNG\r\n--not-the-end");
    EXPECT_FALSE(multipart_file("--XYZ\r\nbroken", "multipart/form-data; boundary=XYZ"));
    EXPECT_FALSE(multipart_file(body, "multipart/form-data"));
}

TEST(Tokens, SignVerifyExpireAndTamper) {
    ASSERT_TRUE(init_crypto());
    std::string secret(40, 's');
    auto t = jwt_sign({{"role", "anon"}, {"exp", 2000}}, secret);
    // exp is the first moment at which the token is no longer valid: 1999 passes and 2000 does
    // not.
    EXPECT_TRUE(jwt_verify(t, secret, 1999));
    EXPECT_EQ(jwt_verify(t, secret, 2000).err(), "JWT expired");
    EXPECT_FALSE(jwt_verify(t, std::string(40, 'x'), 1000));
    std::string tampered = t;
    // Flips one bit of the second character after the first dot, inside the claims. Time 1000 is
    // before exp, so the refusal below cannot come from expiry.
    tampered[tampered.find('.') + 2] ^= 1;
    EXPECT_FALSE(jwt_verify(tampered, secret, 1000));
    EXPECT_FALSE(jwt_verify("a.b", secret, 1000));
    // alg "none" is never accepted
    auto none = base64url_encode(R"({"alg":"none"})") + "." + base64url_encode(R"({"role":"service_role"})") + ".";
    // The trailing dot gives this token three segments with an empty signature, so it does not
    // merely repeat the missing segment of a.b.
    EXPECT_FALSE(jwt_verify(none, secret, 1000));
}

TEST(ChangeBindings, FilterMatching) {
    ChangeBinding b;
    b.table = "sync_media";
    b.schema = "public";
    b.filter = "user_id=eq.u1";
    // Parsing writes the operator and value into the binding itself, so it comes before any
    // matching.
    ASSERT_TRUE(parse_binding_filter(b));
    nlohmann::json mine{{"user_id", "u1"}}, theirs{{"user_id", "u2"}};
    EXPECT_TRUE(binding_matches(b, "public", "sync_media", "INSERT", mine));
    EXPECT_FALSE(binding_matches(b, "public", "sync_media", "INSERT", theirs));
    EXPECT_FALSE(binding_matches(b, "public", "sync_surgeons", "INSERT", mine));
    b.event = "DELETE";
    EXPECT_FALSE(binding_matches(b, "public", "sync_media", "UPDATE", mine));
    ChangeBinding in;
    in.filter = "n=in.(1,2)";
    ASSERT_TRUE(parse_binding_filter(in));
    // Schema, table and event keep their defaults, which let this row through. The list was
    // written as text and the row holds a number, yet they must compare equal.
    EXPECT_TRUE(binding_matches(in, "public", "t", "INSERT", {{"n", 2}}));
    EXPECT_FALSE(binding_matches(in, "public", "t", "INSERT", {{"n", 3}}));
    ChangeBinding gt;
    gt.filter = "n=gt.9";
    ASSERT_TRUE(parse_binding_filter(gt));
    EXPECT_TRUE(binding_matches(gt, "public", "t", "INSERT", {{"n", 10}}));  // numeric, not text, order
    ChangeBinding bad;
    bad.filter = "n=like.x";
    EXPECT_FALSE(parse_binding_filter(bad));
}

TEST(Phoenix, JoinRefusesMembersOfTheWrongTypeWithAReason) {
    struct Case {
        const char* payload;
        const char* reason;  // empty: accepted
    } cases[] = {
        {R"({"config":{"postgres_changes":[{"event":"*","schema":"public","table":"t",
                                             "filter":"user_id=eq.u"}],
             "presence":{"enabled":true,"key":""}},"access_token":"tok"})",
         ""},
        {R"(null)", ""},  // no payload: the socket's key, no bindings
        {R"({"access_token":5})", "invalid access_token: it must be text"},
        {R"({"config":"x"})", "invalid join config: it must be an object"},
        {R"({"config":{"postgres_changes":{}}})", "invalid postgres_changes: it must be a list"},
        {R"({"config":{"postgres_changes":[7]}})", "invalid postgres_changes binding: it must be an object"},
        {R"({"config":{"postgres_changes":[{"table":1}]}})",  //
         "invalid postgres_changes table: it must be text"},
        {R"({"config":{"postgres_changes":[{"event":"TRUNCATE"}]}})",  //
         "invalid postgres_changes event TRUNCATE"},
        {R"({"config":{"postgres_changes":[{"filter":"nonsense"}]}})", "invalid filter nonsense"},
    };
    for (auto& c : cases) {
        auto j = parse_join(nlohmann::json::parse(c.payload));
        // An empty reason marks a row that must be accepted. The others must fail with exactly
        // this text, so rewording an error means changing its row.
        if (std::string(c.reason).empty()) {
            ASSERT_TRUE(j) << c.payload << ": " << j.err();
        } else {
            ASSERT_FALSE(j) << c.payload;
            EXPECT_EQ(j.err(), c.reason);
        }
    }
    // Relies on the full join staying the first row; the loop has already asserted that it parses.
    auto full = parse_join(nlohmann::json::parse(cases[0].payload));
    EXPECT_EQ(full->access_token, "tok");
    EXPECT_TRUE(full->presence);
    ASSERT_EQ(full->bindings.size(), 1u);
    EXPECT_EQ(full->bindings[0].filter_value, "u");
}
