/*
 * Checks the local file scheme in three layers: parsing a Range header against a file size,
 * deciding whether a path falls inside the scope patterns, and building the full answer. `Home`
 * lays out a home folder in a temporary directory and passes requests to `serve_local_file` with
 * the shared pattern list. The scope is decided before the file is looked at, so a path outside it
 * gets 403 even if the file exists, while a missing file inside it gets 404. The range then
 * decides between 200, 206 and 416.
 */
#include "assets/file_scheme.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "assets/byte_ranges.hpp"
#include "net_test_support.hpp"

using namespace selvane;
using namespace selvane::testing;

namespace {

// These are the patterns the configuration test expects as the compiled-in asset scope, in the
// same order. If that list changes, this one has to follow for the tests here to speak for the
// app.
const std::vector<std::string> kScope = {
    "$APPLOCALDATA/**",
    "$APPDATA/**",
    "$APPCONFIG/**",
    "$HOME/Library/Application Support/com.selvane.app/**",
    "$HOME/Library/Application Support/com.selvane.dev/**",
    "$HOME/Library/Application Support/com.tarnwick.app/**",
    "$HOME/Library/Application Support/com.tarnwick.dev/**",
    "$HOME/Desktop/**",
    "$HOME/Downloads/**",
    "$HOME/Documents/**",
};

struct Home {
    TempDir dir;
    AppPaths paths;
    Home() {
        const std::string h = (dir / "home").string();
        paths.home = h;
        paths.config_dir = h + "/.config/com.selvane.app";
        // Both data folders are the same directory, so "$APPDATA" and "$APPLOCALDATA" lead to one
        // place here.
        paths.data_dir = paths.local_data_dir = h + "/.local/share/com.selvane.app";
        paths.desktop_dir = h + "/Desktop";
        paths.download_dir = h + "/Downloads";
        paths.document_dir = h + "/Documents";
        // No pattern covers this folder, which gives the tests files that exist and must still be
        // refused.
        paths.picture_dir = h + "/Pictures";
    }
    // Returns the absolute path of the new file, ready to be passed to `get`.
    std::string file(const std::string& rel, const std::string& content = "x") {
        write_file(paths.home + "/" + rel, content);
        return paths.home + "/" + rel;
    }
    // The page sends a slash followed by the percent-encoded absolute path; a bare absolute path
    // is accepted as well, and the tests use both forms.
    FileSchemeResponse get(const std::string& path, const std::string& range = "") {
        return serve_local_file(paths, kScope, path, range);
    }
};

std::string header(const FileSchemeResponse& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return "<none>";
}
std::string body(const FileSchemeResponse& r) { return std::string(r.body.begin(), r.body.end()); }

}  // namespace

TEST(ByteRanges, ParsesAgainstTheFileSize) {
    struct Case {
        const char* header;
        RangeRequest::Kind kind;
        // Each pair is the first and last byte, both included, so {0, 99} is a hundred bytes.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    };
    // All cases assume a file of 1000 bytes, whose last byte is 999. A suffix counts from the end:
    // "-100" starts at 1000 - 100 = 900. The suffix "-0" asks for no bytes at all, so it cannot be
    // satisfied.
    const Case cases[] = {
        {"", RangeRequest::Whole, {}},
        {"bytes=0-99", RangeRequest::Ranges, {{0, 99}}},
        {"bytes=900-", RangeRequest::Ranges, {{900, 999}}},
        {"bytes=-100", RangeRequest::Ranges, {{900, 999}}},
        {"bytes=-5000", RangeRequest::Ranges, {{0, 999}}},       // suffix longer than the file: all of it
        {"bytes=990-5000", RangeRequest::Ranges, {{990, 999}}},  // end clamped
        {"bytes=0-9, 20-29", RangeRequest::Ranges, {{0, 9}, {20, 29}}},
        {"Bytes=0-0", RangeRequest::Ranges, {{0, 0}}},
        {"bytes=0-9,2000-3000", RangeRequest::Ranges, {{0, 9}}},  // the unsatisfiable part is dropped
        {"bytes=1000-", RangeRequest::Unsatisfiable, {}},
        {"bytes=5000-6000,-0", RangeRequest::Unsatisfiable, {}},
        {"bytes=9-5", RangeRequest::Whole, {}},  // malformed headers are ignored
        {"bytes=a-b", RangeRequest::Whole, {}},
        {"items=0-5", RangeRequest::Whole, {}},
        {"bytes=", RangeRequest::Whole, {}},
    };
    for (const auto& c : cases) {
        RangeRequest r = parse_range_header(c.header, 1000);
        EXPECT_EQ(r.kind, c.kind) << c.header;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
        for (const auto& br : r.ranges) got.emplace_back(br.first, br.last);
        EXPECT_EQ(got, c.ranges) << c.header;
    }
    // This makes 41 ranges, the first and forty more. Each is valid alone, but so many together
    // are ignored and the whole file is served, which keeps one request from demanding a huge
    // number of parts.
    std::string many = "bytes=0-0";
    for (int i = 1; i <= 40; ++i) many += "," + std::to_string(i) + "-" + std::to_string(i);
    EXPECT_EQ(parse_range_header(many, 1000).kind, RangeRequest::Whole);
    // An empty file has no byte 0, so even the widest open range cannot be satisfied.
    EXPECT_EQ(parse_range_header("bytes=0-", 0).kind, RangeRequest::Unsatisfiable);
}

TEST(FileScheme, ServesOnlyTheConfiguredFolders) {
    Home h;
    h.file("Documents/a.pdf");
    h.file("Downloads/deep/er/v.mp4");
    h.file("Desktop/d.png");
    h.file("Pictures/p.png");
    // The name begins with the text "Documents", so a plain prefix comparison would let it
    // through.
    h.file("Documents-evil/x.png");
    h.file(".local/share/com.selvane.app/selvane_media/m.jpg");
    h.file(".config/com.selvane.app/c.json");
    h.file("Library/Application Support/com.tarnwick.dev/old.png");
    // Both links sit inside an allowed folder and lead out of it, one as a file and one as a
    // folder in the middle of a path. They are refused because the place they lead to is what
    // counts.
    fs::create_symlink(h.paths.home + "/Pictures/p.png", h.paths.home + "/Documents/link.png");
    fs::create_symlink(h.paths.home + "/Pictures", h.paths.home + "/Documents/pics");
    const std::string H = h.paths.home;
    struct Case {
        std::string path;
        bool allowed;
    };
    const Case cases[] = {
        {H + "/Documents/a.pdf", true},
        {H + "/Downloads/deep/er/v.mp4", true},
        {H + "/Desktop/d.png", true},
        {H + "/.local/share/com.selvane.app/selvane_media/m.jpg", true},
        {H + "/.config/com.selvane.app/c.json", true},
        {H + "/Library/Application Support/com.tarnwick.dev/old.png", true},
        {H + "/Documents/missing.png", true},  // in scope; the serving answers 404
        {H + "/Pictures/p.png", false},        // the file-system family may read it, the scheme may not
        {H + "/Documents/../Pictures/p.png", false},
        {H + "/Documents/link.png", false},  // a symbolic link out of the folder
        {H + "/Documents/pics/p.png", false},
        {H + "/Documents-evil/x.png", false},
        {H + "/Documents", false},
        {"/etc/passwd", false},
        {"Documents/a.pdf", false},
    };
    // This asks about the scope alone, so a file that does not exist can still be allowed.
    for (const auto& c : cases) EXPECT_EQ(asset_scope_allows(h.paths, kScope, c.path), c.allowed) << c.path;

    // The file is really there, so the 403 can come only from the scope. The message shows the
    // path without the extra leading slash of the request.
    auto refused = h.get("/" + H + "/Pictures/p.png");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(body(refused), "asset protocol not configured to allow the path: " + H + "/Pictures/p.png");
    auto missing = h.get("/" + H + "/Documents/missing.png");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(body(missing), "File does not exist at path: " + H + "/Documents/missing.png");
    // A FIFO in scope answers at once instead of stalling the window on its open.
    ASSERT_EQ(::mkfifo((H + "/Documents/pipe.mp4").c_str(), 0600), 0);
    auto fifo = h.get("/" + H + "/Documents/pipe.mp4");
    // The answer is 404 and not 403, because the path itself is in scope; it just does not name a
    // regular file.
    EXPECT_EQ(fifo.status, 404);
}

TEST(FileScheme, ServesWholeFilesAndByteRanges) {
    Home h;
    std::string content;
    // The letters repeat every 26 bytes, so a range shifted by one gives a different text: byte 10
    // is 'K' and byte 11 is 'L'.
    for (int i = 0; i < 1000; ++i) content.push_back(static_cast<char>('A' + i % 26));
    const std::string path = h.file("Documents/clip.mp4", content);
    std::string encoded;  // the page's encoding of the whole path
    // Slashes are encoded too, so the server has to decode the path before it can split it into
    // folders.
    for (char c : path) encoded += c == '/' ? "%2F" : c == ' ' ? "%20" : std::string(1, c);

    auto whole = h.get("/" + encoded);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(body(whole), content);
    EXPECT_EQ(header(whole, "Content-Type"), "video/mp4");
    EXPECT_EQ(header(whole, "Accept-Ranges"), "bytes");

    auto one = h.get("/" + encoded, "bytes=10-19");
    EXPECT_EQ(one.status, 206);
    // Both ends are included: 10 to 19 is ten bytes.
    EXPECT_EQ(body(one), content.substr(10, 10));
    EXPECT_EQ(header(one, "Content-Range"), "bytes 10-19/1000");
    EXPECT_EQ(header(one, "Content-Length"), "10");

    auto suffix = h.get(path, "bytes=-3");
    EXPECT_EQ(body(suffix), content.substr(997));
    EXPECT_EQ(header(suffix, "Content-Range"), "bytes 997-999/1000");

    auto two = h.get(path, "bytes=0-4,100-102");
    EXPECT_EQ(two.status, 206);
    const std::string type = header(two, "Content-Type");
    // The boundary is the server's choice, so it is read from the header and then used to build
    // the expected body.
    ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u) << type;
    const std::string b = type.substr(std::string("multipart/byteranges; boundary=").size());
    // Every part has its own headers, a blank line and its bytes. Later boundaries begin with a
    // line break that is not part of the data, and the last one ends in two more dashes.
    EXPECT_EQ(body(two), "--" + b + "\r\nContent-Type: video/mp4\r\nContent-Range: bytes 0-4/1000\r\n\r\n" +
                             content.substr(0, 5) + "\r\n--" + b +
                             "\r\nContent-Type: video/mp4\r\nContent-Range: bytes 100-102/1000\r\n\r\n" +
                             content.substr(100, 3) + "\r\n--" + b + "--\r\n");
    // The length covers the boundaries and part headers, not just the 5 + 3 = 8 bytes of file
    // data.
    EXPECT_EQ(header(two, "Content-Length"), std::to_string(two.body.size()));

    auto beyond = h.get(path, "bytes=1000-2000");
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(header(beyond, "Content-Range"), "bytes */1000");
    EXPECT_TRUE(beyond.body.empty());

    // All three files hold the same one-byte default content, so the type comes from the
    // extension. Its case does not matter, and an unknown extension gets the general binary type.
    EXPECT_EQ(header(h.get(h.file("Documents/x.PNG")), "Content-Type"), "image/png");
    EXPECT_EQ(header(h.get(h.file("Documents/r.pdf")), "Content-Type"), "application/pdf");
    EXPECT_EQ(header(h.get(h.file("Documents/blob.xyz")), "Content-Type"), "application/octet-stream");
}

TEST(FileScheme, AnswersAnOpenRangeOfALargeFileWithASlice) {
    Home h;
    // The file is 1000 bytes longer than one slice, so it takes exactly two requests to read it.
    const std::uint64_t size = kOpenRangeSlice + 1000;
    const std::string path = h.file("Downloads/long.webm", std::string(size, 'v'));
    auto first = h.get(path, "bytes=0-");
    EXPECT_EQ(first.status, 206);
    EXPECT_EQ(first.body.size(), kOpenRangeSlice);
    // The end is that of the slice, while the total is the full size, which tells the player that
    // more can be fetched.
    EXPECT_EQ(header(first, "Content-Range"),
              "bytes 0-" + std::to_string(kOpenRangeSlice - 1) + "/" + std::to_string(size));
    // Continues at the first byte not yet sent. The remaining 1000 bytes fit into a slice, so this
    // answer reaches the end of the file.
    auto rest = h.get(path, "bytes=" + std::to_string(kOpenRangeSlice) + "-");
    EXPECT_EQ(rest.body.size(), 1000u);
    EXPECT_EQ(header(rest, "Content-Type"), "video/webm");
}
