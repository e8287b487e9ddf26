/*
 * Checks the path rules behind the file-system commands, from turning the page's text into an
 * absolute path to writing the file. `expand_page_path` replaces variables and base directories,
 * `resolve_real_path` follows links, and `FsScope` decides on reading and writing, with
 * `path_within` settling whether one path lies below another. The scope also consults the
 * process-wide list of picked paths, so a pick changes the answers of an existing scope. The tests
 * set the home and data variables before they build the `AppPaths` that depend on them.
 */
#include "families/fs_scope.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "families/fs_io.hpp"
#include "families/picked_paths.hpp"

using namespace selvane;
namespace fsys = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/selvane-scope-XXXXXX";
        // `mkdtemp` fills in the template in place, so it needs a writable array. The result is
        // made canonical because the system's temporary folder may itself be a link, and the
        // resolved paths would then differ from the expected ones.
        path = fsys::canonical(::mkdtemp(tmpl)).string();
    }
    // `remove_all` deletes links themselves and does not follow them, so targets outside the
    // folder stay untouched.
    ~TempDir() { fsys::remove_all(path); }
    std::string path;
};

}  // namespace

TEST(ResolveRealPath, FollowsEveryLinkBeforeDotDot) {
    TempDir t;
    fsys::create_directories(t.path + "/a/b");
    fsys::create_directory_symlink(t.path + "/a/b", t.path + "/link");
    fsys::create_symlink("/etc/passwd-never-there", t.path + "/dangling");
    // The two links point at each other, so following them never arrives anywhere.
    fsys::create_symlink("loop2", t.path + "/loop1");
    fsys::create_symlink("loop1", t.path + "/loop2");
    struct Case {
        std::string in, out;
    };
    // For "/link/../../x", the link leads to "/a/b", the first ".." to "/a", the second to the
    // temporary folder, and "x" is added there. Working on the text alone would end one folder
    // higher. Missing components are kept as they are, so the path of a file still to be created
    // resolves too.
    const Case cases[] = {
        {t.path + "/a/./b", t.path + "/a/b"},
        {t.path + "/link", t.path + "/a/b"},
        // ".." applies to the link's target, as the kernel does, not to the text.
        {t.path + "/link/..", t.path + "/a"},
        {t.path + "/link/../../x", t.path + "/x"},
        // A dangling link is still followed: writing through it would land there.
        {t.path + "/dangling", "/etc/passwd-never-there"},
        {t.path + "/missing/deeper/../file", t.path + "/missing/file"},
        {"/../../etc", "/etc"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        auto r = resolve_real_path(c.in);
        ASSERT_TRUE(r.ok()) << c.in << ": " << r.err();
        EXPECT_EQ(*r, c.out) << c.in;
    }
    // A loop of links ends in an error instead of running on.
    EXPECT_FALSE(resolve_real_path(t.path + "/loop1").ok());
    EXPECT_FALSE(resolve_real_path("relative").ok());
}

TEST(PathWithin, ComponentBoundaries) {
    EXPECT_TRUE(path_within("/a/b", "/a"));
    EXPECT_TRUE(path_within("/a", "/a"));
    EXPECT_FALSE(path_within("/ab", "/a"));  // a sibling sharing the prefix
    // The relation has a direction: the root contains "/a", not the other way round.
    EXPECT_FALSE(path_within("/", "/a"));
    EXPECT_TRUE(path_within("/anything", "/"));
}

TEST(FsScope, ReadsGrantedFoldersWritesOnlyAppFolders) {
    TempDir t;
    setenv("HOME", t.path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (t.path + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (t.path + "/.local/share").c_str(), 1);
    auto paths = AppPaths::for_identifier("com.selvane.app");
    // "$NOPE" is not a known variable; it stands in the list to show that such a pattern leaves
    // the others working.
    FsScope scope(paths, {"$HOME", "$HOME/**", "$APPLOCALDATA/**", "$NOPE/**", "/opt/*/x"},
                  {"$HOME/secret/**"});
    const std::string data = t.path + "/.local/share/com.selvane.app";
    const std::string config = t.path + "/.config/com.selvane.app";
    EXPECT_TRUE(scope.may_read(t.path + "/Documents/a.pdf"));
    EXPECT_TRUE(scope.may_read(t.path));
    EXPECT_FALSE(scope.may_read(t.path + "/secret/key"));
    EXPECT_FALSE(scope.may_read("/etc/passwd"));
    EXPECT_FALSE(scope.may_read("/opt/y/x"));  // patterns with inner wildcards grant nothing
    // Write access does not follow from the read patterns: the app's data and config folders are
    // writable, while a readable document is not until the user has picked it.
    EXPECT_TRUE(scope.may_write(data + "/selvane_media/x.png"));
    EXPECT_TRUE(scope.may_write(config + "/selvane.db"));
    EXPECT_FALSE(scope.may_write(t.path + "/Documents/a.pdf"));

    // The pick is made after the scope was built and still counts. It covers this one file, so
    // "b.pdf" beside it stays refused.
    picked_paths::add(t.path + "/Documents/a.pdf");
    fsys::create_directories(t.path + "/usb");
    picked_paths::add(t.path + "/usb");
    EXPECT_TRUE(scope.may_write(t.path + "/Documents/a.pdf"));
    EXPECT_FALSE(scope.may_write(t.path + "/Documents/b.pdf"));
    EXPECT_TRUE(scope.may_write(t.path + "/usb/backup.db"));  // a picked folder covers what is below it
}

TEST(ExpandPagePath, VariablesBasesAndRefusals) {
    TempDir t;
    setenv("HOME", t.path.c_str(), 1);
    setenv("XDG_DATA_HOME", (t.path + "/data").c_str(), 1);
    auto paths = AppPaths::for_identifier("com.selvane.app");
    EXPECT_EQ(*expand_page_path("$HOME/x", std::nullopt, paths), t.path + "/x");
    // Base 15 resolves to the app's data folder here, and an empty path gives that folder itself,
    // without a trailing slash.
    EXPECT_EQ(*expand_page_path("m/x.png", 15, paths), t.path + "/data/com.selvane.app/m/x.png");
    EXPECT_EQ(*expand_page_path("", 15, paths), t.path + "/data/com.selvane.app");
    EXPECT_EQ(*expand_page_path("/abs", 15, paths), "/abs");  // an absolute path ignores the base
    EXPECT_EQ(expand_page_path("x", std::nullopt, paths).err(), "forbidden path: x");
    // The length is given so that the zero byte stays in the text; without it the string would end
    // at "/a", a valid absolute path. Only the 16 characters of the fixed prefix are compared.
    EXPECT_EQ(expand_page_path(std::string("/a\0b", 4), std::nullopt, paths).err().substr(0, 16),
              "forbidden path: ");
    EXPECT_EQ(expand_page_path("$UNKNOWN/x", std::nullopt, paths).err(), "forbidden path: $UNKNOWN/x");
    EXPECT_EQ(expand_page_path("x", 99, paths).err(), "unknown base directory 99");
}

TEST(UriDecode, Escapes) {
    // Decoding works byte by byte: "%C3" and "%BC" together form the UTF-8 character ü.
    EXPECT_EQ(*uri_decode("%2Fa%20b%C3%BC"), "/a bü");
    EXPECT_EQ(*uri_decode("plain"), "plain");
    // An escape cut short or with digits that are not hexadecimal is an error; it is not passed
    // through as text.
    EXPECT_FALSE(uri_decode("%2").ok());
    EXPECT_FALSE(uri_decode("%zz").ok());
    EXPECT_FALSE(uri_decode("abc%").ok());
}

TEST(WriteWholeFile, ReplacesAtomicallyAndHonoursCreateFlags) {
    TempDir t;
    const std::string file = t.path + "/f.txt";
    const std::uint8_t one[] = {'o', 'n', 'e'};
    // The default mode creates a missing file.
    ASSERT_TRUE(write_whole_file(file, one, 3, {}).ok());
    EXPECT_FALSE(write_whole_file(file, one, 3, WriteMode{false, true, true}).ok());  // createNew
    // Without leave to create, a missing target is an error.
    EXPECT_FALSE(write_whole_file(t.path + "/none", one, 3, WriteMode{false, false, false}).ok());
    // The refused call left the first content in place.
    EXPECT_EQ(fsys::file_size(file), 3u);
    // No temporary is left behind.
    int count = 0;
    for ([[maybe_unused]] auto& e : fsys::directory_iterator(t.path)) ++count;
    // One entry also shows that the refused write did not create "none".
    EXPECT_EQ(count, 1);
}
