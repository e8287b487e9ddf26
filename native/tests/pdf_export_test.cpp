// plugin:webview|print_to_pdf: the path check, the one answer, and that only
// a PDF the runtime printed reaches the chosen path.
#include <gtest/gtest.h>

#include <cstdlib>

#include "families/families.hpp"
#include "families/picked_paths.hpp"
#include "net_test_support.hpp"

using namespace selvane;
using namespace selvane::testing;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A home of its own, so the app's folders (and its print scratch files) are the test's.
struct PrintRig {
    TempDir home;
    FamilyRig rig;
    PrintRig() {
        setenv("HOME", home.path.c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        EXPECT_TRUE(rig.start(make_webview_family()).ok());
    }
    fs::path scratch_folder() const { return home / ".cache/com.selvane.app/print"; }
};

const json kPage = "<!DOCTYPE html><html><body><p>Knee note</p></body></html>";

}  // namespace

TEST(PrintToPdf, WritesThePrintedFileToAPickedPathOnly) {
    PrintRig p;
    TempDir elsewhere;
    const fs::path target = elsewhere / "Knee_note.pdf";

    // Not picked in a dialog and outside the app's folders: refused, nothing printed.
    EXPECT_EQ(answer_text(p.rig.call("print_to_pdf", {{"html", kPage}, {"path", target.string()}})),
              "error: forbidden path: " + target.string());
    EXPECT_TRUE(p.rig.windows.printed_pages.empty());
    EXPECT_FALSE(fs::exists(target));

    picked_paths::add(target.string());
    EXPECT_EQ(answer_text(p.rig.call("print_to_pdf", {{"html", kPage}, {"path", target.string()}})), "null");
    EXPECT_EQ(p.rig.windows.printed_pages, std::vector<std::string>{kPage.get<std::string>()});
    EXPECT_EQ(read_all(target), p.rig.windows.print_output);
    // The scratch file is gone once the answer is given.
    EXPECT_TRUE(fs::is_empty(p.scratch_folder()));
}

TEST(PrintToPdf, AFailedPrintAnswersItsErrorAndWritesNothing) {
    PrintRig p;
    TempDir elsewhere;
    struct Case {
        std::string failure, output, error;
    };
    const std::vector<Case> cases = {
        {"Printer not found", "", "Printer not found"},
        // Whatever the runtime left is checked: something that is no PDF never reaches the user's file.
        {"", "<html>not a pdf</html>", "Printing did not give a PDF file."},
        {"", "", "Printing did not give a PDF file."},
    };
    for (const auto& c : cases) {
        const fs::path target = elsewhere / "note.pdf";
        picked_paths::add(target.string());
        p.rig.windows.print_failure = c.failure;
        p.rig.windows.print_output = c.output;
        EXPECT_EQ(answer_text(p.rig.call("print_to_pdf", {{"html", kPage}, {"path", target.string()}})),
                  "error: " + c.error)
            << c.error;
        EXPECT_FALSE(fs::exists(target)) << c.error;
    }
}

TEST(PrintToPdf, RefusesBadArguments) {
    PrintRig p;
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"path", "/tmp/x.pdf"}}, "invalid args `html` for command `print_to_pdf`: command print_to_pdf missing required key html"},
        {{{"html", 3}, {"path", "/tmp/x.pdf"}}, "invalid args `html` for command `print_to_pdf`: invalid type: integer `3`, expected a string"},
        {{{"html", kPage}}, "invalid args `path` for command `print_to_pdf`: command print_to_pdf missing required key path"},
        {{{"html", kPage}, {"path", "notes/x.pdf"}}, "forbidden path: notes/x.pdf"},  // relative: no folder to resolve it in
    };
    for (const auto& [args, error] : cases)
        EXPECT_EQ(answer_text(p.rig.call("print_to_pdf", args)), "error: " + error) << args;
    EXPECT_TRUE(p.rig.windows.printed_pages.empty());
}
