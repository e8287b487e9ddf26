/*
 * Checks what the shell's open command lets through and what then reaches the system. A target
 * must first match a pattern, and a mail link's query may carry only certain fields; a local path
 * must also lie in the app's folders or have been picked, and must not be a program. These checks
 * are tested on their own first, then through the family, with a stub desktop handler that writes
 * each opened target to a file the tests read back.
 */
#include "families/shell_open.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "families/families.hpp"
#include "families/picked_paths.hpp"
#include "net_test_support.hpp"

using namespace selvane;
using namespace selvane::testing;

namespace {

// A private home whose system handler for links and text files is a stub
// that records what it was asked to open. Set before GIO reads anything.
struct StubDesktop {
    TempDir dir;
    fs::path home, record;
    // Builds the chain GIO follows: mimeapps.list names stub.desktop as the default for each type,
    // its Exec line runs stub.sh, and %u passes one address, which the script appends to the
    // record as a line.
    StubDesktop() {
        home = dir / "home";
        record = dir / "opened.txt";
        const fs::path data = home / ".local/share", config = home / ".config";
        write_file(dir / "stub.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() + "'\n");
        fs::permissions(dir / "stub.sh", fs::perms::owner_all);
        write_file(
            data / "applications/stub.desktop",
            "[Desktop Entry]\nType=Application\nName=Stub\nExec=" + (dir / "stub.sh").string() +
                " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;text/"
                "plain;\n");
        write_file(config / "mimeapps.list",
                   "[Default "
                   "Applications]\nx-scheme-handler/https=stub.desktop\nx-scheme-handler/http=stub.desktop\n"
                   "x-scheme-handler/mailto=stub.desktop\nx-scheme-handler/tel=stub.desktop\n"
                   "text/plain=stub.desktop\n");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // /usr/share stays in the search path because the shared MIME database is usually there,
        // and the text file must be recognised as text/plain to reach the stub.
        setenv("XDG_DATA_DIRS", "/usr/share", 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // Reads the record afresh on each call, since the stub runs in processes of its own and may
    // still be adding lines.
    std::vector<std::string> opened() {
        std::vector<std::string> lines;
        std::istringstream in(read_file(record));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};
// Built on the first call and kept until the program ends, so the handler's files outlast every
// test.
StubDesktop& stub() {
    static StubDesktop s;
    return s;
}
// Forces the stub to be built during static initialisation, before any test runs. The comma
// expression drops the reference and gives the constant a value to hold.
const bool kStubFirst = (stub(), true);

const std::string kRefused =
    std::string("Scoped command argument at position 0 was found, but failed regex validation ") +
    kShellOpenPattern;

}  // namespace

TEST(ShellOpenPattern, AcceptsLinksAndAbsolutePathsOnly) {
    OpenPattern pattern(kShellOpenPattern);
    struct Case {
        const char* target;
        bool passes;
    };
    // A mail query must be made of known name=value fields: "subject=a&b" fails because the piece
    // "b" is no such field, so a literal ampersand has to be percent-encoded. A phone number needs
    // a digit, so "tel:( )" fails, and a line break spoils an otherwise good link.
    const Case cases[] = {
        {"https://example.com/a?b=c", true},
        {"http://localhost:5173/", true},
        {"mailto:a@b.com", true},
        {"mailto:first.last+tag@mail.example.org?subject=Case%20list", true},
        {"mailto:bob", true},
        {"mailto:a@b.com?subject=Hi&body=Line%201&cc=c@d.org&bcc=e@f.org&to=g@h.org", true},
        {"mailto:a@b.com?attach=/etc/passwd", false},
        {"mailto:a@b.com?subject=Hi&attach=/etc/passwd", false},
        {"mailto:a@b.com?subject=Hi&attachment=%2Fetc%2Fpasswd", false},
        {"mailto:a@b.com?Attach=/etc/passwd", false},
        {"mailto:a@b.com?subject=a&b", false},
        {"mailto:a@b.com?", false},
        {"tel:+1 555 0100", true},
        {"tel:(555) 010-0100", true},
        {"/home/u/Documents/op note.pdf", true},
        {"C:\\Users\\u\\note.pdf", true},
        {"file:///etc/passwd", false},
        {"ftp://example.com/f", false},
        {"mailto:", false},
        {"mailto:a@", false},
        {"tel:", false},
        {"tel:call-me", false},
        {"tel:( )", false},
        {"notes.txt", false},
        {"javascript:alert(1)", false},
        {"https://example.com/\nrm -rf", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto r = pattern.check(c.target);
        EXPECT_EQ(r.ok(), c.passes) << c.target;
        // The message is compared only for a refusal that was expected and came; a target wrongly
        // let through is already reported above and has no error to read.
        if (!c.passes && !r.ok()) {
            EXPECT_EQ(r.err(), kRefused) << c.target;
        }
    }
}

TEST(ShellOpenPattern, MailQueriesCarryOnlyTheirFieldsWhateverThePattern) {
    EXPECT_TRUE(mail_query_allowed("mailto:a@b.com"));
    EXPECT_TRUE(mail_query_allowed("mailto:a@b.com?subject=x&body=y&cc=z&bcc=w&to=v"));
    EXPECT_TRUE(mail_query_allowed("mailto:a@b.com?subject="));
    EXPECT_FALSE(mail_query_allowed("mailto:a@b.com?attach=/etc/passwd"));
    // The empty piece between the two ampersands must not end the check early, or the attach field
    // behind it would pass.
    EXPECT_FALSE(mail_query_allowed("mailto:a@b.com?subject=x&&attach=y"));
    // %61 is an encoded "a", so a mail program that decodes field names would read this as attach.
    EXPECT_FALSE(mail_query_allowed("mailto:a@b.com?%61ttach=y"));
    // A looser configured pattern still does not let an attachment through.
    OpenPattern loose(R"(^mailto:.*$)");
    // The loose pattern matches this link, so the refusal can only come from the query check,
    // which has its own message.
    auto r = loose.check("mailto:a@b.com?attach=/etc/passwd");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.err(),
              "A mail link may carry only a subject, a body and cc, bcc or to addresses: "
              "mailto:a@b.com?attach=/etc/passwd");
    EXPECT_TRUE(loose.check("mailto:a@b.com?subject=Case"));
}

TEST(ShellOpenFiles, OnlyTheAppsFoldersOrPickedFilesAndNeverPrograms) {
    TempDir t;
    AppPaths paths;
    paths.home = (t / "home").string();
    paths.config_dir = paths.home + "/.config/com.selvane.app";
    paths.data_dir = paths.local_data_dir = paths.home + "/.local/share/com.selvane.app";
    const std::string media = paths.data_dir + "/selvane_media";
    write_file(media + "/scan.pdf", "pdf");
    write_file(paths.config_dir + "/export.docx", "docx");
    write_file(media + "/run.sh", "#!/bin/sh\n");
    // The script is made executable, while the launcher below is not and must be refused all the
    // same.
    chmod((media + "/run.sh").c_str(), 0755);
    write_file(media + "/app.desktop", "[Desktop Entry]\n");
    write_file(paths.home + "/Pictures/p.png", "png");
    write_file(paths.home + "/usb/picked.pdf", "pdf");
    // The link lies in an allowed folder but leads to a picture outside it, so a check of the
    // path's text alone would let it through.
    fs::create_symlink(paths.home + "/Pictures/p.png", media + "/link.png");
    // This file is in neither app folder; being recorded as picked is all that lets it open.
    picked_paths::add(paths.home + "/usb/picked.pdf");

    struct Case {
        std::string path;
        std::string error;  // empty: opens
    };
    // The four ".." steps climb from selvane_media through com.selvane.app, share and .local to
    // the home folder, so that path ends at Pictures/p.png, outside the app's folders. The errors
    // quote the path as it was asked for, not where it leads.
    const Case cases[] = {
        {media + "/scan.pdf", ""},
        {paths.config_dir + "/export.docx", ""},
        {paths.home + "/usb/picked.pdf", ""},
        {media, ""},  // a folder of the app's own opens in the file manager
        {paths.home + "/Pictures/p.png",
         "Only files in the app's own folders or chosen in a dialog can be opened: " + paths.home +
             "/Pictures/p.png"},
        {media + "/link.png",
         "Only files in the app's own folders or chosen in a dialog can be opened: " + media + "/link.png"},
        {media + "/../../../../Pictures/p.png",
         "Only files in the app's own folders or chosen in a dialog can be opened: " + media +
             "/../../../../Pictures/p.png"},
        {media + "/run.sh", "Programs and launchers are never opened: " + media + "/run.sh"},
        {media + "/app.desktop", "Programs and launchers are never opened: " + media + "/app.desktop"},
        {media + "/gone.pdf", "There is no file at " + media + "/gone.pdf."},
    };
    for (const auto& c : cases) {
        auto r = check_open_file(paths, c.path);
        // Success becomes an empty string, so one comparison covers both the verdict and the exact
        // message.
        EXPECT_EQ(r.ok() ? std::string() : r.err(), c.error) << c.path;
    }
}

TEST(ShellFamily, HandsLinksAndFilesToTheSystemHandler) {
    FamilyRig rig;
    // The same identifier is used for the paths below, so the readme is written where the family
    // looks for the app's own files.
    rig.context.config.identifier = "com.selvane.app";
    ASSERT_TRUE(rig.start(make_shell_family()).ok());
    const AppPaths paths = AppPaths::for_identifier("com.selvane.app");
    write_file(paths.local_data_dir + "/notes/readme.txt", "hello");

    EXPECT_TRUE(rig.call("open", {{"path", "https://example.com/guide"}}).ok);
    EXPECT_TRUE(rig.call("open", {{"path", "mailto:a@b.com"}}).ok);
    EXPECT_TRUE(rig.call("open", {{"path", "tel:+1 555 0100"}}).ok);
    EXPECT_TRUE(rig.call("open", {{"path", paths.local_data_dir + "/notes/readme.txt"}}).ok);
    // The next three are refused, each at a different check: the pattern, the folder rule and the
    // path style. None may reach the stub, or the record would hold more than four lines.
    EXPECT_EQ(answer_text(rig.call("open", {{"path", "file:///etc/passwd"}})), "error: " + kRefused);
    EXPECT_EQ(answer_text(rig.call("open", {{"path", "/etc/passwd"}})),
              "error: Only files in the app's own folders or chosen in a dialog can be opened: /etc/passwd");
    EXPECT_EQ(answer_text(rig.call("open", {{"path", "C:\\x.pdf"}})),
              "error: Windows paths can't be opened on this system: C:\\x.pdf");

    // A successful answer does not mean the stub has already written its line, so the test waits
    // for four before reading.
    ASSERT_TRUE(eventually([&] { return stub().opened().size() >= 4; }));
    auto opened = stub().opened();
    // The handlers are separate processes and may finish in any order. Sorting fixes it by first
    // character: "/", "h", "m", "t".
    std::sort(opened.begin(), opened.end());
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], paths.local_data_dir + "/notes/readme.txt");  // GIO hands local files over as paths
    EXPECT_EQ(opened[1], "https://example.com/guide");
    EXPECT_EQ(opened[2], "mailto:a@b.com");
    EXPECT_EQ(opened[3], "tel:+1 555 0100");
}

TEST(ShellFamily, UsesTheConfiguredPattern) {
    const std::string original = R"(^((mailto:\w+)|(tel:\w+)|(https?://.+)|(/.+)|([A-Za-z]:\\.+))$)";
    ASSERT_EQ(original.size(), 62u);
    FamilyRig rig;
    rig.context.config.plugins["shell"]["open"] = original;
    ASSERT_TRUE(rig.start(make_shell_family()).ok());
    EXPECT_EQ(
        answer_text(rig.call("open", {{"path", "mailto:a@b.com"}})),
        "error: Scoped command argument at position 0 was found, but failed regex validation " + original);
}
