// The embedded web-file table: the hash, the generator's layout, the table
// compiled into this build, and the request-path rules on a fixture table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "assets/asset_builder.hpp"
#include "assets/asset_table.hpp"
#include "assets/siphash.hpp"

using namespace selvane;
namespace fs = std::filesystem;

namespace {

// Copies by the view's length, so zero bytes inside a std::string survive. A plain literal passed
// here is measured up to its first zero byte, which is why the binary samples below are strings
// built with an explicit length.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }
std::string text_of(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// The explicit length 16 covers the 8 signature bytes, the 4 length bytes and "IHDR". Without it
// the string would end at the first zero byte, after 8 bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + std::string(40, 'x');
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10) + std::string(40, 'y');

}  // namespace

TEST(SipHash, MatchesTheReferenceVectorsOf128BitOutput) {
    // SipHash-2-4 with 128-bit output, key 00..0f (the reference implementation's vectors 0 and 1);
    // the table uses the same function with one compression and three finalisation rounds.
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    // The empty message has length 0, so only the key and the length shape the result. The last
    // two arguments are the compression and finalisation rounds.
    auto h = siphash128(k0, k1, "", 0, 2, 4);
    EXPECT_EQ(h.h1, 0xe6a825ba047f81a3ULL);
    EXPECT_EQ(h.h2, 0x930255c71472f66dULL);
    // A single zero byte differs from the empty message above only in its length, so the second
    // vector also shows that the length enters the hash.
    const unsigned char one = 0;
    h = siphash128(k0, k1, &one, 1, 2, 4);
    EXPECT_EQ(h.h1, 0x44af996bd8c187daULL);
    EXPECT_EQ(h.h2, 0x45fc229b11597634ULL);
}

// Builds a layout for several key counts and then repeats the lookup by hand, so that the
// generator and the arithmetic of a lookup cannot drift apart.
TEST(PerfectHash, PlacesEveryKeyOnASlotOfItsOwn) {
    for (std::size_t n : {1u, 2u, 7u, 114u, 3000u}) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/file-" + std::to_string(i * 7919) + ".js");
        auto layout = build_phf(keys);
        ASSERT_TRUE(layout) << layout.err();
        std::set<std::size_t> owners(layout->slot_to_key.begin(), layout->slot_to_key.end());
        // As many distinct owners as keys means no two slots name the same key.
        EXPECT_EQ(owners.size(), n);
        // There is one displacement pair for each five keys, rounded up: 1 for 2 keys, 2 for 7, 23
        // for 114 and 600 for 3000.
        EXPECT_EQ(layout->displacements.size(), (n + 4) / 5);
        for (std::size_t slot = 0; slot < n; ++slot) {
            // The way back from key to slot: g selects the displacement pair, and f1 and f2
            // combined with that pair give the slot. It has to be the slot the key was taken from.
            const auto ix = phf_index(siphash13_128(layout->key, keys[layout->slot_to_key[slot]]));
            const auto d = layout->displacements[ix.g % layout->displacements.size()];
            EXPECT_EQ(phf_displace(ix.f1, ix.f2, d.d1, d.d2) % n, slot);
        }
    }
    // Equal keys hash alike under any hash key, so no displacement can part them. The builder has
    // to report this instead of trying on.
    EXPECT_FALSE(build_phf({"/a", "/a"}));
}

TEST(EmbeddedTable, EveryFileOfTheWebBuildIsAtItsOwnSlotByteForByte) {
    const AssetTable& t = embedded_assets();
    const fs::path dist = fs::path(SELVANE_SOURCE_DIR) / "dist";
    if (!fs::is_directory(dist)) GTEST_SKIP() << "no web build in " << dist;
    std::size_t files = 0, scripts = 0;
    for (const auto& e : fs::recursive_directory_iterator(dist)) {
        if (!e.is_regular_file()) continue;
        ++files;
        // Table paths start with "/" and use forward slashes, hence the generic form of the
        // relative path.
        const std::string path = "/" + fs::relative(e.path(), dist).generic_string();
        if (is_script_module(path)) ++scripts;
        std::ifstream in(e.path(), std::ios::binary);
        const std::vector<std::uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto slot = t.slot_for(path);
        ASSERT_TRUE(slot) << path;
        // The slot is computed from a hash, so the path stored there is what proves that the slot
        // belongs to this file.
        EXPECT_EQ(t.path_at(*slot), path);
        auto got = t.get(path);
        ASSERT_TRUE(got) << path;
        EXPECT_TRUE(*got == want) << path;
    }
    // The loop has shown that each file on disk is in the table. Equal counts then rule out extra
    // entries that have no file.
    EXPECT_EQ(t.size(), files) << "the table was built from another web build: rebuild";
    EXPECT_EQ(t.script_hashes().size(), scripts);
    ASSERT_NE(t.find("/index.html"), nullptr);
    // Lookup is exact, including the leading "/" and the letter case. The hash arithmetic yields a
    // slot for unknown strings too, so find has to compare the stored path before it answers.
    EXPECT_EQ(t.find("index.html"), nullptr);
    EXPECT_EQ(t.find("/INDEX.HTML"), nullptr);
    EXPECT_EQ(t.find("/index.htm"), nullptr);
}

// Each test gets a freshly built table of its own, so one test can damage the stored bytes without
// affecting the others.
class RequestPaths : public ::testing::Test {
protected:
    void SetUp() override {
        // The literal in "/bad.html" is split after \xFF because "b" is a hex digit and would
        // otherwise be read as part of the escape.
        const std::vector<SourceFile> files = {
            {"/index.html", bytes_of("<!doctype html><title>Selvane</title>")},
            {"/about.html", bytes_of("<p>about</p>")},
            {"/docs/index.html", bytes_of("<p>docs</p>")},
            {"/bad.html", bytes_of("a\xFF" "b")},
            {"/assets/index-6LZrF1Rz.css", bytes_of("body{}")},
            {"/assets/index-Bx81.js", bytes_of("export const a = 1;")},
            {"/assets/pdf.worker-CLesOks4.mjs", bytes_of("self.onmessage = () => {};")},
            {"/assets/howto-step1-D3ad.png", bytes_of(kPng)},
            {"/assets/data.json", bytes_of("{}")},
            {"/favicon.svg", bytes_of(kPng)},  // an ".svg" is typed by its ending, whatever its bytes
            {"/migrations/001_initial_schema.sql", bytes_of("CREATE TABLE t(x);")},
            {"/migrations/README.md", bytes_of("# Migrations")},
            {"/positions/beach-chair.jpg", bytes_of(kJpeg)},
            {"/notes \xE2\x82\xAC.txt", bytes_of("euro")},
        };
        auto b = build_assets(files, 5);
        ASSERT_TRUE(b) << b.err();
        built = std::move(*b);
    }
    std::unique_ptr<BuiltAssets> built;
};

TEST_F(RequestPaths, FindTheirFileAndMediaType) {
    struct Case {
        const char* request;
        const char* file;
        const char* type;
    };
    // The candidates are the exact path, path + ".html", path + "/index.html" and last
    // "/index.html". "/docs" misses the first two and is found by the third, while
    // "/procedures/12/steps" falls through to the last. The ".sql" and ".md" rows get "text/html"
    // because neither their content nor their ending has a rule.
    const Case cases[] = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/procedures/12/steps", "/index.html", "text/html"},   // a router path of the page
        {"/procedures/12/", "/index.html", "text/html"},
        {"/about", "/about.html", "text/html"},                 // path + ".html"
        {"/docs/", "/docs/index.html", "text/html"},            // path + "/index.html"
        {"/docs", "/docs/index.html", "text/html"},
        {"/assets/index-6LZrF1Rz.css", "/assets/index-6LZrF1Rz.css", "text/css"},
        {"/assets/index-Bx81.js", "/assets/index-Bx81.js", "text/javascript"},
        {"/assets/pdf.worker-CLesOks4.mjs", "/assets/pdf.worker-CLesOks4.mjs", "text/javascript"},
        {"/assets/howto-step1-D3ad.png", "/assets/howto-step1-D3ad.png", "image/png"},  // by content: "png" has no ending rule
        {"/assets/data.json", "/assets/data.json", "application/json"},
        {"/favicon.svg", "/favicon.svg", "image/svg+xml"},
        {"/migrations/001_initial_schema.sql", "/migrations/001_initial_schema.sql", "text/html"},
        {"/migrations/README.md", "/migrations/README.md", "text/html"},
        {"/positions/beach%2Dchair.jpg", "/positions/beach-chair.jpg", "image/jpeg"},
        {"/notes%20%E2%82%AC.txt", "/notes \xE2\x82\xAC.txt", "text/plain"},
        // Lenient by design: a missing file answers with index.html, typed by the requested ending.
        {"/missing.json", "/index.html", "application/json"},
        {"/missing.css", "/index.html", "text/css"},
        // Only one trailing "/" is dropped, and "//" keeps a leading "/" after the first is removed.
        {"//", "/index.html", "text/html"},
        {"/%ZZ", "/index.html", "text/html"},  // a broken escape stays as it is
    };
    const AssetTable t = built->table();
    for (const auto& c : cases) {
        auto r = serve_asset(t, c.request);
        ASSERT_TRUE(r) << c.request;
        // The path is that of the file found, while the type follows the request: "/missing.json"
        // reports "/index.html" with "application/json".
        EXPECT_EQ(r->path, c.file) << c.request;
        EXPECT_EQ(r->media_type, c.type) << c.request;
    }
    EXPECT_EQ(text_of(serve_asset(t, "/assets/index-Bx81.js")->body), "export const a = 1;");
}

TEST_F(RequestPaths, HtmlIsServedAsTextWithInvalidUtf8Replaced) {
    auto r = serve_asset(built->table(), "/bad.html");
    ASSERT_TRUE(r);
    // The lone 0xFF becomes U+FFFD, which takes three bytes in UTF-8, so the 3-byte file is served
    // as 5 bytes.
    EXPECT_EQ(text_of(r->body), "a\xEF\xBF\xBD" "b");
}

TEST_F(RequestPaths, ADamagedStreamCountsAsAMiss) {
    const AssetEntry* e = built->table().find("/about.html");
    ASSERT_NE(e, nullptr);
    // XOR with a nonzero value changes each stored byte of this entry, while its offset and size
    // in the table stay valid.
    for (std::uint32_t i = 0; i < e->size; ++i) built->blob[e->offset + i] ^= 0x5A;
    EXPECT_FALSE(built->table().get("/about.html"));
    // "/about" would resolve to "/about.html". As that entry can't be read, the search goes on to
    // the index instead of failing.
    auto r = serve_asset(built->table(), "/about");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, "/index.html");
}

TEST(RequestPaths2, NothingAnswersWithoutAnIndex) {
    auto b = build_assets({{"/a.js", bytes_of("1")}}, 1);
    ASSERT_TRUE(b);
    EXPECT_FALSE(serve_asset((*b)->table(), "/missing"));
    // A default-constructed table has no entries at all, so even the index lookup has to end in a
    // miss.
    EXPECT_FALSE(serve_asset(AssetTable(), "/"));
}

TEST(Utf8, DecodingReplacesInvalidSequences) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A run that could still begin a character is replaced as one unit, so E2 82 gives one U+FFFD.
    // A0 may not follow ED, so ED, A0 and 80 are replaced one by one. An incomplete escape such as
    // "%2" stays as text.
    const Case cases[] = {
        {"%41%42", "AB"},
        {"%E2%82%AC", "\xE2\x82\xAC"},
        {"%FF", "\xEF\xBF\xBD"},
        {"%E2%82", "\xEF\xBF\xBD"},          // truncated sequence: one replacement
        {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong form
        {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"100%", "100%"},
        {"%2", "%2"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(MediaTypes, ContentWinsOverTheEndingExceptForSvg) {
    struct Case {
        const char* path;
        // A std::string and not a pointer, because some signatures contain zero bytes and need
        // their length kept.
        std::string content;
        const char* type;
    };
    // The mp4 literal is split after \x20 because the "f" of "ftyp" is a hex digit. The last row
    // shows that ".woff" without its signature has no ending rule and falls back to "text/html".
    const Case cases[] = {
        {"/x.bin", kPng, "image/png"},
        {"/x.js", kJpeg, "image/jpeg"},
        {"/x.svg", kJpeg, "image/svg+xml"},
        {"/x.gif", "GIF89a....", "image/gif"},
        {"/x.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
        {"/x.pdf", "%PDF-1.7", "application/pdf"},
        {"/x.woff2", "wOF2....", "font/woff2"},
        {"/x.wasm", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
        {"/x.mp4", std::string("\0\0\0\x20" "ftypisom", 12), "video/mp4"},
        {"/x.ico", "text", "image/vnd.microsoft.icon"},
        {"/x.jsonld", "{}", "application/ld+json"},
        {"/x.less", "a{}", "text/css"},
        {"/x.rtf", "{\\rtf1}", "application/rtf"},
        {"/x.txt", "hello", "text/plain"},
        {"/x", "hello", "text/html"},
        {"/x.woff", "no magic here", "text/html"},
    };
    for (const auto& c : cases) {
        auto b = bytes_of(c.content);
        EXPECT_EQ(media_type_for(c.path, b), c.type) << c.path;
    }
}

TEST(ScriptHashes, CoverScriptModulesOnly) {
    auto b = build_assets({{"/index.html", bytes_of("<p>")}, {"/a.js", {}}, {"/w.mjs", bytes_of("x")}, {"/s.css", {}}}, 1);
    ASSERT_TRUE(b);
    // Only "/a.js" and "/w.mjs" count. The hashes follow the order of the files, so index 0
    // belongs to the empty "/a.js".
    ASSERT_EQ((*b)->script_hashes.size(), 2u);
    // SHA-256 of the empty file.
    EXPECT_EQ((*b)->script_hashes[0], "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    // An empty file is a hit with an empty body, not a miss.
    EXPECT_EQ(text_of(*(*b)->table().get("/a.js")), "");
}
