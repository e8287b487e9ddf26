// Inputs a hostile page may send through the bridge: deeply nested
// arguments, SQL that reaches other files or native pointers, special files,
// swapped-in links, and another window's listeners.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "bridge/event_hub.hpp"
#include "families/fs_io.hpp"
#include "families/sql_connection.hpp"
#include "net_test_support.hpp"
#include "support/null_runtime.hpp"

using namespace selvane;
using namespace selvane::test_support;
using selvane::testing::TempDir;
using selvane::testing::read_file;
using selvane::testing::write_file;

namespace {

// Gives depth opening brackets, the inner text and as many closing ones: nested(3) is "[[[1]]]".
std::string nested(std::size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

}  // namespace

TEST(ArgDepth, MembersNestedBeyondTheBoundAreCutAndNamed) {
    struct Case {
        const char* label;
        std::string text;
        // Keys that lead from the body to the object whose members are measured; empty means the
        // body itself.
        std::vector<std::string> path;
        // Names expected in too_deep, in the order of the text. An empty name stands for the whole
        // body.
        std::vector<std::string> cut;
    };
    const std::string ok100 = nested(100);
    // Depth is counted from a member's own value, so the object around it does not use up a level:
    // a value of exactly kMaxArgDepth levels passes and one more is cut. Brackets inside a string
    // do not count.
    const Case cases[] = {
        {"100 levels", R"({"values":)" + ok100 + "}", {}, {}},
        {"exactly the bound", R"({"values":)" + nested(kMaxArgDepth) + "}", {}, {}},
        {"one past the bound",
         R"({"values":)" + nested(kMaxArgDepth + 1) + R"(,"db":"sqlite:a"})",
         {},
         {"values"}},
        {"a million levels", R"({"db":"x","payload":)" + nested(1000000) + "}", {}, {"payload"}},
        {"objects count as levels",
         R"({"options":)" +
             [] {
                 // 600 nested objects without any array, to show that braces are counted like
                 // brackets.
                 std::string s;
                 for (int i = 0; i < 600; ++i) s += R"({"a":)";
                 s += "1";
                 for (int i = 0; i < 600; ++i) s += "}";
                 return s;
             }() +
             "}",
         {},
         {"options"}},
        {"brackets inside strings are text", R"({"query":")" + std::string(5000, '[') + R"("})", {}, {}},
        {"two deep members", R"({"a":)" + nested(600) + R"(,"b":)" + nested(700) + "}", {}, {"a", "b"}},
        {"below a path",
         R"({"id":1,"args":{"values":)" + nested(kMaxArgDepth + 1) + "}}",
         {"args"},
         {"values"}},
        {"the body itself", nested(2000), {}, {""}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_bounded_json(c.text, c.path);
        // A value that is too deep does not fail the parse. The rest of the body stays usable and
        // the cut is only reported.
        ASSERT_TRUE(parsed) << c.label;
        EXPECT_EQ(parsed->too_deep, c.cut) << c.label;
        // Follows the path down to the object that held the cut members.
        const json* holder = &parsed->value;
        for (const auto& p : c.path) holder = &(*holder)[p];
        for (const auto& name : c.cut) {
            if (!name.empty()) {
                // A cut member has to be gone from the value as well, so that no caller can read
                // part of it. The empty name is skipped because it names no member.
                EXPECT_FALSE(holder->contains(name)) << c.label << ": " << name;
            }
        }
    }
    // Cutting does not excuse malformed text. The first input never closes its brackets, and the
    // second has one closing bracket too many after a million levels, so the skipped part still
    // has to balance.
    EXPECT_FALSE(parse_bounded_json("{\"a\": [1,"));
    EXPECT_FALSE(parse_bounded_json(nested(1000000).substr(1)));
}

TEST(ArgDepth, ReadingACutArgumentIsRefusedWithTheInvalidArgsText) {
    Invoke call;
    call.command = "plugin:sql|execute";
    decode_json_body(call, R"({"db":"sqlite:a.db","values":)" + nested(1000000) + "}");
    // An optional argument that was cut must not look like one that was left out, or the command
    // would run without its values. The call remembers the cut and reports it here.
    auto values = take_optional_arg(call, "values", "execute");
    ASSERT_FALSE(values);
    EXPECT_EQ(values.err(),
              "invalid args `values` for command `execute`: the value is nested deeper than 512 levels");
    // The member beside the cut one is still read normally.
    auto db = take_arg(call, "db", "execute");
    ASSERT_TRUE(db);
    EXPECT_EQ(*db, "sqlite:a.db");

    // When the body itself is cut, no member is left to look up, so the error names whichever
    // argument was asked for.
    Invoke whole;
    decode_json_body(whole, nested(1000000));
    EXPECT_EQ(take_arg(whole, "db", "load").err(),
              "invalid args `db` for command `load`: the value is nested deeper than 512 levels");
}

// Opens a real database file in a temporary folder and hardens the connection before a test runs
// any SQL on it.
class VaultSql : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open((dir / "vault.db").c_str(), &conn), SQLITE_OK);
        harden_connection(conn);
    }
    // Runs before the members are destroyed, so the connection is closed before its folder object
    // goes. SQLite accepts a null handle here, which covers a failed open.
    void TearDown() override { sqlite3_close_v2(conn); }
    // Runs SQL without bound values. The flag asks for the resulting rows.
    result<json> run(const std::string& sql, bool rows = false) {
        return run_sql(conn, sql, json::array(), rows);
    }

    TempDir dir;
    sqlite3* conn = nullptr;
};

TEST_F(VaultSql, OtherFilesAndNativePointersAreRefusedBesideTheirAllowedTwins) {
    ASSERT_TRUE(run("CREATE TABLE t(x); INSERT INTO t VALUES (1)"));
    const std::string outside = (dir / "outside.db").string();
    struct Case {
        const char* label;
        std::string sql;
        std::string error;  // "" when allowed
    };
    // The cases share one connection and run in order: the full-text query needs the table f made
    // by the case before it. SQLite carries out VACUUM INTO by attaching the target, so it is
    // refused with the same text as ATTACH. Function names ignore case in SQL, so another spelling
    // has to be refused as well, and the error repeats the spelling used.
    const Case cases[] = {
        {"plain query", "SELECT x FROM t", ""},
        {"attach by path", "ATTACH DATABASE '" + outside + "' AS o", "not authorized"},
        {"attach by file: URI", "ATTACH 'file:" + outside + "?mode=rwc' AS o", "not authorized"},
        {"attach relative", "ATTACH 'rel.db' AS o", "not authorized"},
        {"attach a computed name", "ATTACH (SELECT '" + outside + "') AS o", "not authorized"},
        {"attach in memory", "ATTACH ':memory:' AS m", "not authorized"},
        {"detach", "DETACH DATABASE temp", "not authorized"},
        {"vacuum into", "VACUUM INTO '" + outside + "'", "not authorized"},
        {"vacuum into a file: URI", "VACUUM INTO 'file:" + outside + "'", "not authorized"},
        {"tokenizer pointer", "SELECT fts3_tokenizer('simple')",
         "not authorized to use function: fts3_tokenizer"},
        {"tokenizer set", "SELECT fts3_tokenizer('evil', x'4141414141414141')",
         "not authorized to use function: fts3_tokenizer"},
        {"tokenizer in other case", "SELECT FTS3_Tokenizer('simple')",
         "not authorized to use function: FTS3_Tokenizer"},
        {"load extension", "SELECT load_extension('/tmp/x.so')",
         "not authorized to use function: load_extension"},
        {"full-text table with a built-in tokenizer",
         "CREATE VIRTUAL TABLE f USING fts4(body, tokenize=porter)", ""},
        {"full-text query", "INSERT INTO f VALUES ('steps'); SELECT * FROM f WHERE f MATCH 'step*'", ""},
    };
    for (const auto& c : cases) {
        auto r = run(c.sql, true);
        if (c.error.empty())
            EXPECT_TRUE(r) << c.label << ": " << (r ? "" : r.err());
        else
            EXPECT_EQ(r ? "allowed" : r.err(), c.error) << c.label;
    }
    // An error text alone would not show that nothing was touched, so the disk is checked as well.
    // A relative name is resolved against the working directory, hence the check for "rel.db"
    // there besides the one in the vault's folder.
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(dir / "rel.db"));
    EXPECT_FALSE(std::filesystem::exists("rel.db"));
}

TEST_F(VaultSql, TheSchemaCannotBeRewrittenByHand) {
    ASSERT_TRUE(run("CREATE TABLE t(x)"));
    ASSERT_TRUE(run("PRAGMA writable_schema = ON"));
    auto r = run("UPDATE sqlite_master SET sql = 'CREATE TABLE t(y)' WHERE name = 't'");
    ASSERT_FALSE(r);
    // Looks only for the table name, so the rest of SQLite's wording doesn't matter.
    EXPECT_NE(r.err().find("sqlite_master"), std::string::npos) << r.err();
}

// The connection the SQL family opens for a vault file, not a hand-hardened one.
TEST(VaultConnection, AConnectionOpenedTheNormalWayRefusesOtherFilesPointersAndSchemaWrites) {
    TempDir dir;
    const std::string outside = (dir / "outside.db").string();
    // Run in this order on one connection. The first entry creates the table that the last one
    // reads, after all the refusals in between.
    const std::vector<std::string> sql = {
        "CREATE TABLE t(x); INSERT INTO t VALUES (1)",
        "ATTACH DATABASE '" + outside + "' AS o",
        "SELECT fts3_tokenizer('simple')",
        "SELECT load_extension('/tmp/x.so')",
        "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE TABLE t(y)' WHERE name = 't'",
        "SELECT x FROM t",
    };
    // Declared outside the block, like the statements, because the callback uses both by reference
    // and they have to outlive the connection.
    std::promise<std::vector<std::string>> answers;
    {
        // The connection is destroyed at the end of this block, before the answers are read. A job
        // already posted has to run even so, otherwise the wait below would never end.
        SqlConnection connection((dir / "vault.db").string());
        connection.post([&](sqlite3* conn, const std::string& open_error) {
            std::vector<std::string> out;
            for (const auto& s : sql) {
                // If the open failed, each statement gets the open error as its answer. The counts
                // still match and the first check shows the reason.
                if (!conn) {
                    out.push_back(open_error);
                    continue;
                }
                auto r = run_sql(conn, s, json::array(), true);
                out.push_back(r ? "ok" : r.err());
            }
            answers.set_value(out);
        });
    }
    auto got = answers.get_future().get();
    // Guards the fixed indexes used below.
    ASSERT_EQ(got.size(), sql.size());
    EXPECT_EQ(got[0], "ok");
    EXPECT_EQ(got[1], "not authorized");
    EXPECT_EQ(got[2], "not authorized to use function: fts3_tokenizer");
    EXPECT_EQ(got[3], "not authorized to use function: load_extension");
    EXPECT_NE(got[4].find("sqlite_master"), std::string::npos) << got[4];
    // A refused statement leaves the connection usable for ordinary queries.
    EXPECT_EQ(got[5], "ok");
    EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST(VaultAuthorizer, DeniesOnlyOtherFilesTokenizersAndExtensions) {
    EXPECT_EQ(vault_authorizer(SQLITE_ATTACH, "", nullptr), SQLITE_DENY);
    EXPECT_EQ(vault_authorizer(SQLITE_DETACH, "x", nullptr), SQLITE_DENY);
    // For a function call SQLite passes the name in the second text argument and null in the
    // first, so the callback must not rely on the first being set.
    EXPECT_EQ(vault_authorizer(SQLITE_FUNCTION, nullptr, "fts3_tokenizer"), SQLITE_DENY);
    EXPECT_EQ(vault_authorizer(SQLITE_FUNCTION, nullptr, "load_extension"), SQLITE_DENY);
    // The same action code with an ordinary function is allowed, so the decision rests on the name
    // and not on the action alone.
    EXPECT_EQ(vault_authorizer(SQLITE_FUNCTION, nullptr, "json_extract"), SQLITE_OK);
    EXPECT_EQ(vault_authorizer(SQLITE_PRAGMA, "foreign_keys", nullptr), SQLITE_OK);
    EXPECT_EQ(vault_authorizer(SQLITE_INSERT, "t", nullptr), SQLITE_OK);
}

TEST(EventOwnership, AWindowRemovesOnlyItsOwnListeners) {
    NullRuntime windows;
    EventHub hub(windows);
    // The second argument is the window that owns the listener, the one unlisten compares with its
    // caller. Both listeners wait for the same event, so the event name alone cannot tell them
    // apart.
    auto close = hub.listen("close-requested", "main", "main", 7);
    auto video = hub.listen("close-requested", "yt_1", "", 8);

    // Uses a valid id and the right event, so the owner is the only thing that doesn't match.
    auto foreign = hub.unlisten("close-requested", close, "yt_1");
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.err(), "event listener " + std::to_string(close) +
                                 " belongs to another window; a window can remove only its own listeners");
    // The refused call removed neither listener.
    EXPECT_EQ(hub.listener_count("close-requested"), 2u);

    EXPECT_TRUE(hub.unlisten("close-requested", video, "yt_1"));
    EXPECT_TRUE(hub.unlisten("close-requested", close, "main"));
    // Repeating the removal has to succeed, so a caller need not keep track of whether the
    // listener is already gone.
    EXPECT_TRUE(hub.unlisten("close-requested", close, "main")) << "an id already gone is not an error";
    EXPECT_EQ(hub.listener_count("close-requested"), 0u);
}

TEST(FileReads, SpecialFilesAndSwappedLinksAreRefusedRegularFilesRead) {
    TempDir dir;
    const std::string regular = (dir / "note.txt").string();
    write_file(regular, "hello");
    // Opening a FIFO in the ordinary blocking way waits until the other end is opened, so a reader
    // that doesn't guard against this would hang the test instead of failing it.
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = (dir / "link").string();
    ASSERT_EQ(::symlink(regular.c_str(), link.c_str()), 0);

    auto ok = read_whole_file(regular);
    ASSERT_TRUE(ok) << ok.err();
    EXPECT_EQ(std::string(ok->begin(), ok->end()), "hello");

    EXPECT_EQ(read_whole_file(fifo).err(),
              "failed to read file " + fifo + ": " + fifo + " is not a regular file.");
    // This device never reaches an end, so reading it whole would never finish. It has to be
    // refused by its file type.
    EXPECT_EQ(read_whole_file("/dev/zero").err(),
              "failed to read file /dev/zero: /dev/zero is not a regular file.");
    EXPECT_EQ(copy_whole_file(fifo, (dir / "copy").string()).err(),
              "failed to copy file " + fifo + ": " + fifo + " is not a regular file.");
    // The source is refused before a destination appears, so no empty copy stays behind. The next
    // line then uses the same destination with a regular file.
    EXPECT_FALSE(std::filesystem::exists(dir / "copy"));
    EXPECT_TRUE(copy_whole_file(regular, (dir / "copy").string()));

    // A checked path is a resolved one, so a link there was swapped in after the check.
    EXPECT_FALSE(read_whole_file(link));
    // Here the link is a folder on the way and not the last component. Refusing links only at the
    // end of a path, as O_NOFOLLOW does, would let this one through.
    const std::string through_folder = (dir / "sub").string();
    ASSERT_EQ(::symlink(dir.path.c_str(), through_folder.c_str()), 0);
    auto moved = read_whole_file(through_folder + "/note.txt");
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.err().find("replaced by a link"), std::string::npos) << moved.err();
    // A write of no bytes would still create the file. Following the link would put "new.txt" into
    // the real folder, which the check below looks for.
    auto write = write_whole_file(through_folder + "/new.txt", nullptr, 0, WriteMode{});
    ASSERT_FALSE(write);
    EXPECT_FALSE(std::filesystem::exists(dir / "new.txt"));
    // Appending to a FIFO fails at once too, whether or not something reads it.
    auto append = write_whole_file(fifo, reinterpret_cast<const std::uint8_t*>("x"), 1, WriteMode{true});
    ASSERT_FALSE(append);
    // Only the beginning of the message is compared, because the cause after it can depend on
    // whether something has the FIFO open for reading.
    EXPECT_EQ(append.err().rfind("failed to write file " + fifo + ": ", 0), 0u) << append.err();
}

// The checked paths below are resolved ones, so every link in them was swapped
// in after the check: an operation acts on the link itself or is refused, and
// nothing outside changes.
TEST(FileEntries, LinksSwappedInAreNeverFollowedOutOfTheCheckedFolder) {
    TempDir inside;
    TempDir outside;
    write_file(outside / "victim.txt", "keep");
    write_file(outside / "dir/inner.txt", "keep");
    // Three links lead outside: one used as a folder on the way, one as a file and one as a folder
    // at the end of a path.
    ASSERT_EQ(::symlink(outside.path.c_str(), (inside / "sub").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "victim.txt").c_str(), (inside / "file-link").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "dir").c_str(), (inside / "dir-link").c_str()), 0);
    const std::string in = inside.path.string();

    // A folder on the way replaced by a link.
    EXPECT_FALSE(remove_entry(in + "/sub/victim.txt", false));
    EXPECT_FALSE(remove_entry(in + "/sub/dir", true));
    EXPECT_FALSE(make_folder(in + "/sub/made", false));
    EXPECT_FALSE(make_folder(in + "/sub/made/deeper", true));
    EXPECT_FALSE(status_of(in + "/sub/victim.txt"));
    // Either an error or the answer "no" is acceptable. Only a "yes" would reveal something beyond
    // the link.
    auto there = entry_exists(in + "/sub/victim.txt");
    EXPECT_FALSE(there && *there);
    EXPECT_FALSE(list_folder(in + "/sub/dir"));

    // The entry itself replaced by a link.
    EXPECT_FALSE(status_of(in + "/file-link"));
    EXPECT_FALSE(list_folder(in + "/dir-link"));
    EXPECT_FALSE(make_folder(in + "/dir-link/made", true));
    // Removing is the one operation that succeeds on a swapped-in link, because it deletes the
    // link and not its target.
    ASSERT_TRUE(remove_entry(in + "/file-link", false));
    // Recursive removal must not descend through the link, or "inner.txt" outside would be deleted
    // with it.
    ASSERT_TRUE(remove_entry(in + "/dir-link", true));
    // symlink_status examines the entry without following it, so even a link whose target is gone
    // would count as still present.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(inside / "dir-link")));

    // Checked after all the attempts, so one look covers both the refused operations and the two
    // removals that succeeded.
    EXPECT_EQ(read_file(outside / "victim.txt"), "keep");
    EXPECT_EQ(read_file(outside / "dir/inner.txt"), "keep");
    EXPECT_FALSE(std::filesystem::exists(outside / "made"));
    EXPECT_FALSE(std::filesystem::exists(outside / "dir/made"));

    // The allowed twins.
    ASSERT_TRUE(make_folder(in + "/a/b", true));
    EXPECT_TRUE(make_folder(in + "/a/b", true)) << "a folder already there is fine";
    // Without the recursive flag a folder that already exists is an error.
    EXPECT_FALSE(make_folder(in + "/a/b", false));
    write_file(inside / "a/b/note.txt", "hi");
    auto st = status_of(in + "/a/b/note.txt");
    ASSERT_TRUE(st) << st.err();
    EXPECT_EQ(st->st_size, 2);
    EXPECT_TRUE(*entry_exists(in + "/a/b/note.txt"));
    // A missing folder on the way is a plain "no" and not an error. Dereferencing the result
    // relies on that.
    EXPECT_FALSE(*entry_exists(in + "/a/none/note.txt"));
    auto listed = list_folder(in + "/a/b");
    ASSERT_TRUE(listed) << listed.err();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].name, "note.txt");
    EXPECT_TRUE((*listed)[0].is_file);
    EXPECT_FALSE(remove_entry(in + "/a", false)) << "a folder with content needs recursive";
    ASSERT_TRUE(remove_entry(in + "/a", true));
    EXPECT_FALSE(std::filesystem::exists(inside / "a"));
    // Removing what is already gone is reported as an error, unlike removing a listener twice.
    EXPECT_EQ(remove_entry(in + "/a", false).err(), "failed to remove " + in + "/a: No such file or directory");
}

TEST(FileWrites, AnAppendThroughAHardLinkIsRefusedAReplaceLeavesTheOtherName) {
    TempDir inside;
    TempDir outside;
    write_file(outside / "victim.txt", "keep");
    const std::string linked = (inside / "linked.txt").string();
    // Both names now refer to the same file, so writing in place through one would change what the
    // other reads. No link check on the path can notice this; only the file's link count shows it.
    ASSERT_EQ(::link((outside / "victim.txt").c_str(), linked.c_str()), 0);
    const auto* x = reinterpret_cast<const std::uint8_t*>("x");

    // Appending writes into the existing file, so it is refused while that file has more than one
    // name.
    auto append = write_whole_file(linked, x, 1, WriteMode{true});
    ASSERT_FALSE(append);
    EXPECT_EQ(append.err(), "failed to write file " + linked + ": " + linked + " has more than one link.");
    EXPECT_EQ(read_file(outside / "victim.txt"), "keep");

    // Replacing puts a new file under this name and leaves the old one to the other name, so the
    // outside content stays "keep".
    ASSERT_TRUE(write_whole_file(linked, x, 1, WriteMode{}));
    EXPECT_EQ(read_file(outside / "victim.txt"), "keep");
    // The new file has a single name, so the append that was refused before is now allowed. It
    // adds one "x" to the one just written, which gives "xx".
    EXPECT_TRUE(write_whole_file(linked, x, 1, WriteMode{true})) << "its own file now";
    EXPECT_EQ(read_file(linked), "xx");
}
