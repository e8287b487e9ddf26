// Update signatures and the updater family against a loopback feed, with keys
// made by Debian's minisign at run time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "families/families.hpp"
#include "families/minisign.hpp"
#include "families/updater_feed.hpp"
#include "net_test_support.hpp"

using namespace selvane;
using namespace selvane::testing;

namespace {

// Checks the signature code, the feed parser and the updater family against keys and signatures
// that the minisign command makes in temporary folders. KeyPair signs packages, UpdateServer
// serves them with a feed over loopback, and UpdaterRig starts the family as version 1.0.52 with a
// given endpoint and key. An update test publishes an offer, calls check to get a rid, hands that
// rid to download_and_install, then examines the answer, the target file and the channel messages.
// Shell commands report failure as returned text, so an expectation against an empty string shows
// the command that failed.
std::string run(const std::string& cmd) {
    const int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
    return rc == 0 ? "" : "command failed: " + cmd;
}

struct KeyPair {
    fs::path pub, sec;
    std::string pub_text, pub_base64;
    KeyPair(const TempDir& dir, const std::string& name) {
        pub = dir / (name + ".pub");
        sec = dir / (name + ".key");
        // With -W the secret key has no password, so neither this command nor the later signing
        // stops at a prompt.
        EXPECT_EQ(run("minisign -G -W -p '" + pub.string() + "' -s '" + sec.string() + "'"), "");
        pub_text = read_file(pub);
        pub_base64 = read_file_base64(pub);
    }
    // Signs a file; legacy signs the file itself instead of its hash.
    std::string sign(const fs::path& file, bool legacy = false,
                     const std::string& comment = "selvane test") const {
        const fs::path sig = file.string() + ".minisig";
        // Removing the old signature first means a failed signing cannot pass off an earlier one
        // as its result. The same file is signed several times, and each time to this same path.
        fs::remove(sig);
        // The paths and the comment stand inside single quotes in a shell command, so none of them
        // may contain a single quote.
        EXPECT_EQ(run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + sec.string() + "' -m '" +
                      file.string() + "' -x '" + sig.string() + "' -t '" + comment + "'"),
                  "");
        return read_file(sig);
    }
    static std::string read_file_base64(const fs::path& p) {
        const fs::path out = p.string() + ".b64";
        // The parentheses matter: run appends its own redirection to /dev/null, and without the
        // subshell that later redirection would win and leave the .b64 file empty.
        EXPECT_EQ(run("(base64 -w0 '" + p.string() + "' > '" + out.string() + "')"), "");
        return read_file(out);
    }
};

// Fills a package with a repeatable pattern, so equal n and salt give equal bytes. With salt 3 the
// first bytes are 3, 134 and 14, the last from (2 * 131 + 3) % 251.
std::string package_bytes(std::size_t n, char salt) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(salt)) % 251);
    return s;
}

}  // namespace

TEST(Minisign, VerifiesSignaturesMadeByMinisign) {
    TempDir dir;
    KeyPair key(dir, "release"), other(dir, "other");
    const fs::path file = dir / "selvane";
    write_file(file, package_bytes(300000, 1));
    auto k = parse_minisign_key(key.pub_base64);
    ASSERT_TRUE(k.ok()) << k.err();
    // The key is accepted as Base64 of the file, the file itself, or its key line.
    EXPECT_TRUE(parse_minisign_key(key.pub_text).ok());
    // Cutting after the first newline drops the comment line and leaves the key line alone.
    EXPECT_TRUE(parse_minisign_key(key.pub_text.substr(key.pub_text.find('\n') + 1)).ok());
    // Four Base64 characters hold at most three bytes, far too few for a key.
    EXPECT_FALSE(parse_minisign_key("RWQ=").ok());

    for (bool legacy : {false, true}) {
        const std::string sig_text = key.sign(file, legacy);
        auto sig = parse_minisign_signature(sig_text);
        ASSERT_TRUE(sig.ok()) << sig.err();
        // The parser must tell the two kinds apart from the signature text itself, because
        // verification hashes the file first only for the prehashed kind.
        EXPECT_EQ(sig->prehashed, !legacy);
        EXPECT_TRUE(verify_minisign_file(*k, *sig, file.string()).ok()) << legacy;
        // A signature file wrapped in Base64 is accepted as well; the updater test puts that form
        // in its feed.
        EXPECT_TRUE(parse_minisign_signature(KeyPair::read_file_base64(file.string() + ".minisig")).ok());

        // One flipped byte of the file.
        const fs::path tampered = dir / "tampered";
        std::string bytes = read_file(file);
        // Flipping one bit keeps the length at 300000 bytes, so the refusal can only come from the
        // content.
        bytes[1234] ^= 0x01;
        write_file(tampered, bytes);
        EXPECT_EQ(verify_minisign_file(*k, *sig, tampered.string()).err(),
                  "its signature does not match its content");

        // An edited trusted comment breaks the global signature.
        std::string edited = sig_text;
        // The text replaced is the default comment of sign, and the new one has the same 12
        // characters. The file and its own signature stay intact, which leaves only the signature
        // over the comment to fail.
        edited.replace(edited.find("selvane test"), 12, "selvane TEST");
        auto edited_sig = parse_minisign_signature(edited);
        ASSERT_TRUE(edited_sig.ok());
        EXPECT_EQ(verify_minisign_file(*k, *edited_sig, file.string()).err(),
                  "the trusted comment of its signature was altered");
    }

    // This overwrites the .minisig file beside the package, but k and the signatures parsed above
    // are already in memory. The refusal must begin with the key that signed and also name the id
    // of the expected key, k.
    auto foreign = parse_minisign_signature(other.sign(file));
    ASSERT_TRUE(foreign.ok());
    const std::string why = verify_minisign_file(*k, *foreign, file.string()).err();
    EXPECT_EQ(why.rfind("it was signed with key ", 0), 0u) << why;
    EXPECT_NE(why.find(minisign_key_id_text(k->key_id)), std::string::npos);
    // minisign prints the id in its key file's comment without leading zeros.
    std::string printed = minisign_key_id_text(k->key_id);
    // The min keeps at least one digit: 00AB loses two characters and becomes AB, while for 0000
    // the search finds nothing and the erase stops at three, leaving 0.
    printed.erase(0, std::min(printed.find_first_not_of('0'), printed.size() - 1));
    EXPECT_NE(key.pub_text.find("public key " + printed + "\n"), std::string::npos);
    EXPECT_EQ(parse_minisign_signature("garbage").err(), "its signature is not a minisign signature");
}

TEST(UpdateFeed, ComparesVersionsAndReadsThePlatformEntry) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Parts compare as numbers, so 1.0.9 is below 1.0.10 although it sorts after it as text. A
    // leading v and anything after a plus sign do not count, and a pre-release ranks below its
    // release.
    const Case cases[] = {{"1.0.53", "1.0.52", 1},
                          {"1.0.52", "1.0.52", 0},
                          {"v1.0.52", "1.0.52", 0},
                          {"1.0.9", "1.0.10", -1},
                          {"2.0", "1.9.9", 1},
                          {"1.1.0-beta.1", "1.1.0", -1},
                          {"1.1.0-beta.2", "1.1.0-beta.1", 1},
                          {"1.0.52+build7", "1.0.52", 0}};
    for (const auto& c : cases) EXPECT_EQ(*compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    EXPECT_FALSE(compare_versions("latest", "1.0.0").ok());

    const std::string p = update_platform();
    // The entry is keyed by the platform of the machine running the test, so the lookup succeeds
    // wherever it is built.
    const json feed = {{"version", "1.0.53"},
                       {"notes", "n"},
                       {"pub_date", "2026-12-01T10:00:00Z"},
                       {"platforms", {{p, {{"url", "https://u/x"}, {"signature", "s"}}}}}};
    auto offer = parse_update_feed(feed.dump(), p);
    ASSERT_TRUE(offer.ok()) << offer.err();
    EXPECT_EQ(offer->url, "https://u/x");
    EXPECT_EQ(parse_update_feed("{nope", p).err(), "The update feed is not valid JSON.");
    EXPECT_EQ(parse_update_feed(R"({"version":"1.0.53","platforms":{}})", p).err(),
              "The update feed has no package for " + p + ".");
    // Both the version and the package are absent here, and the version is the one reported.
    EXPECT_EQ(parse_update_feed(R"({"platforms":{}})", p).err(), "The update feed has no \"version\".");
}

namespace {

// A loopback update server whose feed and packages a test sets.
struct UpdateServer {
    // Guards feed, files and cut, which the request handler reads while a test may be changing
    // them.
    std::mutex mu;
    std::string feed;
    std::map<std::string, std::string> files;  // path -> bytes
    std::map<std::string, std::size_t> cut;    // path -> bytes actually sent
    // Declared last so that the members its handler uses are constructed before the server and
    // destroyed after it.
    LoopbackServer server{[this](const HttpRequest& req, int fd, const std::atomic<bool>&) {
        std::lock_guard lk(mu);
        if (req.target == "/updates/latest.json") {
            send_all(fd, LoopbackServer::response(200, "OK", feed, {{"Content-Type", "application/json"}}));
        } else if (files.count(req.target)) {
            const std::string& body = files[req.target];
            // The header announces the full size even when cut shortens the body. For /pkg-short
            // it promises 1500000 bytes and 600000 follow, which the client has to notice.
            std::string head =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
            send_all(fd, head + body.substr(0, cut.count(req.target) ? cut[req.target] : body.size()));
        } else {
            send_all(fd, LoopbackServer::response(404, "Not Found", ""));
        }
    }};

    // Replaces the whole feed with a single offer. The signature goes in unchecked, so a test can
    // publish a wrong or unreadable one.
    void offer(const std::string& version, const std::string& path, const std::string& signature) {
        std::lock_guard lk(mu);
        feed = json{{"version", version},
                    {"notes", "Faster sync."},
                    {"pub_date", "2026-12-01T10:00:00Z"},
                    {"platforms",
                     {{update_platform(), {{"url", server.base() + path}, {"signature", signature}}}}}}
                   .dump();
    }
};

// An empty endpoint or key does not stop the family from starting; a missing feed shows up only
// when check is called.
struct UpdaterRig : FamilyRig {
    UpdaterRig(const std::string& endpoint, const std::string& pubkey) {
        context.config.version = "1.0.52";
        context.deployment.update_endpoint = endpoint;
        context.deployment.update_pubkey = pubkey;
        EXPECT_TRUE(start(make_updater_family()).ok());
    }
};

// The channel messages that reached the page for channel 7.
std::vector<json> channel_messages(FakeRuntime& w) {
    std::vector<json> out;
    for (const auto& [label, m] : w.pushes())
        if (m["kind"] == "channel" && m["id"] == 7) out.push_back(m["message"]);
    return out;
}

// Directory order is unspecified, so the names are sorted before a test compares them with a fixed
// list.
std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(UpdateFeed, TheSignedCommentNamesANewerReleaseForThisPlatform) {
    struct Case {
        const char* comment;
        const char* offered;
        const char* running;
        const char* error;  // empty: accepted
    };
    // Fields may be separated by spaces or tabs, and others such as timestamp are skipped. An
    // equal version is refused like an older one. The row offering 9.9.9 fixes the order of the
    // checks: 1.0.40 is also older than 1.0.52, yet the mismatch with the offer is what gets
    // reported.
    const Case cases[] = {
        {"version:1.0.53 platform:linux-x86_64", "1.0.53", "1.0.52", ""},
        {"timestamp:1765000000\tversion:1.0.53\tplatform:linux-x86_64", "1.0.53", "1.0.52", ""},
        {"version:1.0.52 platform:linux-x86_64", "1.0.52", "1.0.52",
         "its signed version 1.0.52 is not newer than the running version 1.0.52"},
        {"version:1.0.40 platform:linux-x86_64", "1.0.40", "1.0.52",
         "its signed version 1.0.40 is not newer than the running version 1.0.52"},
        {"version:1.0.40 platform:linux-x86_64", "9.9.9", "1.0.52",
         "it is signed as version 1.0.40, not the offered 9.9.9"},
        {"version:1.0.53 platform:linux-aarch64", "1.0.53", "1.0.52",
         "it is signed for linux-aarch64, not linux-x86_64"},
        {"timestamp:1765000000\tfile:selvane", "1.0.53", "1.0.52",
         "its signature does not name the version and platform it was made for"},
    };
    for (const auto& c : cases) {
        // The platform is a fixed text, not update_platform(), so the expected messages hold on
        // any machine.
        auto r = check_signed_release(c.comment, c.offered, "linux-x86_64", c.running);
        if (std::string(c.error).empty())
            EXPECT_TRUE(r.ok()) << c.comment << ": " << r.err();
        else
            EXPECT_EQ(r.ok() ? std::string() : r.err(), c.error) << c.comment;
    }
}

TEST(UpdaterFamily, FindsSignedUpdatesAndInstallsThemAtomically) {
    // Keys, package and signatures live apart from the install folder, so that folder holds
    // nothing but the target and a stray temporary file would show.
    TempDir keys, install;
    KeyPair key(keys, "release"), other(keys, "other");
    const fs::path target = install / "selvane";
    write_file(target, "old binary");
    chmod(target.c_str(), 0755);
    // Points the updater at the temporary file as the executable to replace. The variable applies
    // to the whole process.
    setenv("SELVANE_UPDATE_TARGET", target.c_str(), 1);

    const std::string pkg = package_bytes(1500000, 3);
    write_file(keys / "pkg", pkg);
    const std::string platform = update_platform();
    // Each call signs the same bytes and overwrites pkg.minisig, so the Base64 text is read back
    // before the next call.
    auto signed_as = [&](const KeyPair& k, const std::string& comment) {
        k.sign(keys / "pkg", false, comment);
        return KeyPair::read_file_base64((keys / "pkg").string() + ".minisig");
    };
    const std::string good_sig = signed_as(key, "version:1.0.53 platform:" + platform);
    const std::string foreign_sig = signed_as(other, "version:1.0.53 platform:" + platform);
    // Packages the release key signed for other releases, offered under the feed's newer label.
    const std::string old_sig = signed_as(key, "version:1.0.51 platform:" + platform);
    const std::string unlabelled_sig = signed_as(key, "selvane test");
    const std::string elsewhere_sig = signed_as(key, "version:1.0.53 platform:linux-sparc64");

    UpdateServer us;
    us.files["/pkg"] = pkg;
    us.files["/pkg-tampered"] = pkg;
    // One bit changes and the length stays the same, so this download completes and is stopped by
    // the signature.
    us.files["/pkg-tampered"][700000] ^= 0x40;
    us.files["/pkg-short"] = pkg;
    us.cut["/pkg-short"] = 600000;
    UpdaterRig rig(us.server.base() + "/updates/latest.json", key.pub_base64);

    // The running version: nothing to offer.
    us.offer("1.0.52", "/pkg", good_sig);
    EXPECT_EQ(answer_text(rig.call("check")), "null");

    // Refusals leave the executable untouched and no temporary file behind.
    struct Refusal {
        const char* path;
        std::string signature;
        std::string error;
    };
    // The short download must be reported as cut off, not as a bad signature, although its bytes
    // would not match the signature either.
    const Refusal refusals[] = {
        {"/pkg-tampered", good_sig,
         "The update package was refused: its signature does not match its content. Nothing was installed."},
        {"/pkg-short", good_sig,
         "The update download failed: the download was cut short after 600000 of 1500000 bytes. Nothing was "
         "installed."},
        {"/pkg", foreign_sig, ""},  // checked by prefix below
        {"/pkg", "not a signature",
         "The update package was refused: its signature is not a minisign signature. Nothing was installed."},
        {"/missing", good_sig,
         "The update download failed: the server answered with HTTP status 404. Nothing was installed."},
        {"/pkg", old_sig,
         "The update package was refused: it is signed as version 1.0.51, not the offered 1.0.53. Nothing "
         "was "
         "installed."},
        {"/pkg", unlabelled_sig,
         "The update package was refused: its signature does not name the version and platform it was made "
         "for. Nothing was installed."},
        {"/pkg", elsewhere_sig,
         "The update package was refused: it is signed for linux-sparc64, not " + platform +
             ". Nothing was installed."},
    };
    for (const auto& r : refusals) {
        us.offer("1.0.53", r.path, r.signature);
        // An offer is found whatever its signature, even "not a signature": check goes by the
        // version, and the signature is judged in download_and_install. Each round uses the rid of
        // its own check.
        json found = answer_json(rig.call("check"));
        ASSERT_TRUE(found.is_object()) << r.path;
        Answer a = rig.call("download_and_install", {{"rid", found["rid"]}, {"onEvent", "__CHANNEL__:7"}});
        ASSERT_FALSE(a.ok) << r.path;
        // Key ids differ from run to run because the keys are freshly made, so this message can be
        // compared only up to the id.
        if (r.error.empty())
            EXPECT_EQ(a.error.rfind("The update package was refused: it was signed with key ", 0), 0u)
                << a.error;
        else
            EXPECT_EQ(a.error, r.error) << r.path;
        EXPECT_EQ(read_file(target), "old binary") << r.path;
        EXPECT_EQ(leftovers(install.path), std::vector<std::string>{"selvane"}) << r.path;
    }

    // A newer, well-signed version.
    us.offer("1.0.53", "/pkg", good_sig);
    json found = answer_json(rig.call("check"));
    ASSERT_TRUE(found.is_object());
    EXPECT_EQ(found["currentVersion"], "1.0.52");
    EXPECT_EQ(found["version"], "1.0.53");
    EXPECT_EQ(found["date"], "2026-12-01T10:00:00Z");
    EXPECT_EQ(found["body"], "Faster sync.");
    EXPECT_EQ(found["rawJson"]["version"], "1.0.53");
    // Messages from the refused attempts stay in the record. Counting them now lets the test drop
    // them later and look at this install alone.
    const std::size_t before = channel_messages(rig.windows).size();
    Answer done = rig.call("download_and_install", {{"rid", found["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(done.ok) << done.error;
    EXPECT_EQ(read_file(target), pkg);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The old file was made executable with mode 0755, and the file that replaces it must be
    // executable too.
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(leftovers(install.path), std::vector<std::string>{"selvane"});

    auto messages = channel_messages(rig.windows);
    messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(before));
    // Started, at least one Progress and Finished make three. Asserting this first also keeps
    // front and back from being used on an empty list.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front(), (json{{"event", "Started"}, {"data", {{"contentLength", pkg.size()}}}}));
    EXPECT_EQ(messages.back(), (json{{"event", "Finished"}}));
    std::size_t total = 0;
    // Skips the first and last message. Each chunkLength is the size of one chunk, not a running
    // total, so together they must add up to the package's 1500000 bytes.
    for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
        EXPECT_EQ(messages[i]["event"], "Progress");
        total += messages[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(total, pkg.size());
}

TEST(UpdaterFamily, ReportsFeedProblemsClearly) {
    UpdateServer us;
    {
        std::lock_guard lk(us.mu);
        us.feed = "<html>maintenance</html>";
    }
    UpdaterRig rig(us.server.base() + "/updates/latest.json", "");
    EXPECT_EQ(answer_text(rig.call("check")), "error: The update feed is not valid JSON.");
    {
        std::lock_guard lk(us.mu);
        // The brackets balance, so only the depth of 300000 is wrong. The parser must answer with
        // an error here instead of recursing until the stack runs out.
        us.feed = std::string(300000, '[') + std::string(300000, ']');
    }
    EXPECT_EQ(answer_text(rig.call("check")),
              "error: The update feed is not valid: it is nested too deeply.");
    {
        std::lock_guard lk(us.mu);
        us.feed = "<html>maintenance</html>";
    }
    // Still answering.
    EXPECT_EQ(answer_text(rig.call("check")), "error: The update feed is not valid JSON.");

    // The loopback feeds above also use plain http and are accepted; the rule turns on the host,
    // which here is another machine.
    UpdaterRig remote("http://updates.example.com/updates/latest.json", "");
    EXPECT_EQ(
        answer_text(remote.call("check")),
        "error: The update feed could not be fetched: Plain http is only allowed to this machine; use https: "
        "http://updates.example.com/updates/latest.json.");
    UpdaterRig none("", "");
    EXPECT_EQ(answer_text(none.call("check")), "error: No update feed is configured.");
    // No check on this rig has succeeded, so no rid was ever handed out and 99 is unknown.
    EXPECT_EQ(answer_text(none.call("download_and_install", {{"rid", 99}, {"onEvent", "__CHANNEL__:1"}})),
              "error: There is no update with id 99; check for updates again.");
}
