/*
 * Runs the dialog and deep-link command families inside a rig whose window layer shows nothing: it
 * takes its answers from queues the test fills beforehand and records every request it receives. A
 * test starts the family, queues answers, sends a command as the page would, then compares both
 * the reply and the recorded request. Two pieces of state live outside the rig: the picked paths,
 * which file dialogs add to, and the `LaunchLinks` instance, which the deep-link family reads.
 * Recorded dialogs pile up over a test, so their indexes count every earlier call.
 */
#include <gtest/gtest.h>

#include "bridge/launch_links.hpp"
#include "families/families.hpp"
#include "families/picked_paths.hpp"
#include "net_test_support.hpp"

using namespace selvane;
using namespace selvane::testing;

TEST(DialogFamily, AnswersPickedPathsAndRecordsThem) {
    FamilyRig rig;
    ASSERT_TRUE(rig.start(make_dialog_family()).ok());
    // One entry is used per dialog, in order: two files, a cancelled dialog (nullopt), a save
    // target and a single file. The calls below have to keep this order.
    rig.windows.dialog_answers = {std::vector<std::string>{"/media/usb/a.pdf", "/media/usb/b.pdf"},
                                  std::nullopt, std::vector<std::string>{"/home/u/export.docx"},
                                  std::vector<std::string>{"/x/one"}};

    json options = {{"multiple", true},
                    {"title", "Pick"},
                    {"defaultPath", "/media"},
                    {"filters", json::array({{{"name", "PDF"}, {"extensions", {"pdf"}}}})}};
    EXPECT_EQ(answer_json(rig.call("open", {{"options", options}})),
              json::array({"/media/usb/a.pdf", "/media/usb/b.pdf"}));
    // This reference is used only before the next command, since recording another dialog could
    // move the elements.
    const FileDialogSpec& spec = rig.windows.file_dialogs.at(0);
    EXPECT_TRUE(spec.multiple);
    EXPECT_FALSE(spec.save);
    EXPECT_EQ(spec.title, "Pick");
    EXPECT_EQ(spec.default_path, "/media");
    ASSERT_EQ(spec.filters.size(), 1u);
    EXPECT_EQ(spec.filters[0].extensions, std::vector<std::string>{"pdf"});
    // The options name no window, so the label does not come from them.
    EXPECT_EQ(spec.window_label, "main");
    // Recording the pick matters beyond this family: the file-system scope allows writing to a
    // picked path outside the app's folders.
    EXPECT_TRUE(picked_paths::contains("/media/usb/b.pdf"));

    EXPECT_EQ(answer_text(rig.call("open", {{"options", json::object()}})), "null");  // cancelled
    EXPECT_EQ(answer_text(rig.call("save", {{"options", {{"defaultPath", "export.docx"}}}})),
              R"("/home/u/export.docx")");
    // Index 2, because the cancelled dialog was recorded too.
    EXPECT_TRUE(rig.windows.file_dialogs.at(2).save);
    EXPECT_TRUE(picked_paths::contains("/home/u/export.docx"));
    EXPECT_EQ(answer_text(rig.call("open", json::object())), R"("/x/one")");  // single pick: a text
    // A neighbour in the same folder as a picked file is not covered by it.
    EXPECT_FALSE(picked_paths::contains("/home/u/other.docx"));

    // The filter has a name but no `extensions`, and the reply states what a filter needs.
    EXPECT_EQ(answer_text(rig.call("open", {{"options", {{"filters", {{{"name", "x"}}}}}}})),
              "error: invalid args `options` for command `open`: each filter needs a `name` and a list of "
              "`extensions`");
}

TEST(DialogFamily, SaveProposesABaseNameOnly) {
    FamilyRig rig;
    ASSERT_TRUE(rig.start(make_dialog_family()).ok());
    // The extension lies beyond the 200 characters that are kept, so it is lost with the rest of
    // the tail.
    const std::string long_name = std::string(300, 'a') + ".pdf";
    // An absolute path without ".." is kept whole. Otherwise only the last component survives,
    // with backslashes counting as separators, leading dots dropped and control characters
    // removed: "../../.bashrc" becomes "bashrc". When nothing usable is left, as with "~" or "..",
    // the proposal is "download".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Knee protocol.pdf", "Knee protocol.pdf"},
        {"~/.config/autostart/Knee protocol.desktop", "Knee protocol.desktop"},
        {"../../.bashrc", "bashrc"},
        {"..\\..\\evil.bat", "evil.bat"},
        {"~", "download"},
        {"..", "download"},
        {"a\nb\tc\x7f.pdf", "abc.pdf"},
        {"/home/u/Downloads/report.pdf", "/home/u/Downloads/report.pdf"},
        {"/home/u/Downloads/../.config/autostart/x.desktop", "x.desktop"},
        {long_name, std::string(200, 'a')},
    };
    for (const auto& [given, proposed] : cases) {
        // Each dialog is cancelled, as only the proposed name matters here.
        rig.windows.dialog_answers = {std::nullopt};
        rig.call("save", {{"options", {{"defaultPath", given}}}});
        EXPECT_EQ(rig.windows.file_dialogs.back().default_path, proposed) << given;
    }
}

TEST(DialogFamily, MessageAnswersThePressedButton) {
    FamilyRig rig;
    ASSERT_TRUE(rig.start(make_dialog_family()).ok());
    rig.windows.box_answers = {kDialogOkLabel, kDialogCancelLabel};
    EXPECT_EQ(
        answer_json(rig.call("message", {{"message", "Saved."}, {"title", "Selvane"}, {"kind", "info"}})),
        kDialogOkLabel);
    EXPECT_EQ(answer_json(rig.call("message",
                                   {{"message", "Delete?"}, {"buttons", "OkCancel"}, {"kind", "Warning"}})),
              kDialogCancelLabel);
    // Leaving out `buttons` means a plain "Ok" box.
    EXPECT_EQ(rig.windows.message_boxes.at(0).buttons, "Ok");
    EXPECT_EQ(rig.windows.message_boxes.at(1).buttons, "OkCancel");
    // The kind was sent as "Warning", so it is put into lower case on the way.
    EXPECT_EQ(rig.windows.message_boxes.at(1).kind, "warning");
    EXPECT_EQ(answer_text(rig.call("message", {{"message", "x"}, {"buttons", "YesNoMaybe"}})),
              "error: invalid args `buttons` for command `message`: expected \"Ok\", \"OkCancel\" or "
              "{\"ok\": label, \"cancel\": label}");
    EXPECT_EQ(
        answer_text(rig.call("message", json::object())),
        "error: invalid args `message` for command `message`: command message missing required key message");
    // confirm is not a command of this family.
    EXPECT_EQ(answer_text(rig.call("confirm", {{"message", "x"}})), "error: Command confirm not found");
}

TEST(DialogFamily, ConfirmationsNameTheirButtons) {
    FamilyRig rig;
    ASSERT_TRUE(rig.start(make_dialog_family()).ok());
    struct Case {
        // Null stands for a call without the `buttons` argument. A null `cancel` inside the object
        // is a case of its own and gives the default label.
        json buttons;
        std::string ok, cancel;  // the labels the box shows
    };
    const std::vector<Case> cases = {
        {nullptr, "Ok", ""},
        {"Ok", "Ok", ""},
        {"OkCancel", "Ok", "Cancel"},
        {{{"ok", "Delete"}}, "Delete", "Cancel"},  // Cancel unless named
        {{{"ok", "Remove"}, {"cancel", "Keep"}}, "Remove", "Keep"},
        {{{"ok", "Log Out"}, {"cancel", nullptr}}, "Log Out", "Cancel"},
    };
    for (const auto& c : cases) {
        json args = {{"message", "Delete \"Drill\"?"}};
        if (!c.buttons.is_null()) args["buttons"] = c.buttons;
        // Nothing queued: the box answers its OK button, whatever its label.
        EXPECT_EQ(answer_json(rig.call("message", args)), c.ok) << c.buttons;
        EXPECT_EQ(rig.windows.message_boxes.back().ok_label, c.ok) << c.buttons;
        EXPECT_EQ(rig.windows.message_boxes.back().cancel_label, c.cancel) << c.buttons;
    }
    // The answer is the pressed button's label, passed through as the box gave it.
    rig.windows.box_answers = {"Cancel"};
    EXPECT_EQ(answer_json(rig.call("message", {{"message", "x"}, {"buttons", {{"ok", "Discard"}}}})), "Cancel");
    // The object form is recorded under a kind of its own, which keeps it apart from the plain
    // "OkCancel".
    EXPECT_EQ(rig.windows.message_boxes.back().buttons, "OkCancelCustom");

    const std::string label_text = "must be a short text of one line, such as \"Delete\"";
    // A label of 41 characters is already too long, and one made of spaces counts as empty. The
    // pair {"ok": "Cancel"} collides with the default cancel label although only one label was
    // given. Unknown keys, a missing `ok` and an array fail on the shape, with a different
    // message.
    const std::vector<std::pair<json, std::string>> refused = {
        {{{"ok", ""}}, "`ok` " + label_text},
        {{{"ok", "   "}}, "`ok` " + label_text},
        {{{"ok", "Delete\nnow"}}, "`ok` " + label_text},
        {{{"ok", std::string(41, 'x')}}, "`ok` " + label_text},
        {{{"ok", 3}}, "`ok` " + label_text},
        {{{"ok", "Delete"}, {"cancel", ""}}, "`cancel` " + label_text},
        {{{"ok", "Cancel"}}, "the `ok` and `cancel` labels must differ"},  // the answer would not tell them apart
        {{{"cancel", "No"}}, "expected \"Ok\", \"OkCancel\" or {\"ok\": label, \"cancel\": label}"},
        {{{"ok", "Yes"}, {"maybe", "?"}}, "expected \"Ok\", \"OkCancel\" or {\"ok\": label, \"cancel\": label}"},
        {json::array({"Delete", "Cancel"}), "expected \"Ok\", \"OkCancel\" or {\"ok\": label, \"cancel\": label}"},
    };
    const std::size_t shown = rig.windows.message_boxes.size();
    for (const auto& [buttons, reason] : refused)
        EXPECT_EQ(answer_text(rig.call("message", {{"message", "x"}, {"buttons", buttons}})),
                  "error: invalid args `buttons` for command `message`: " + reason)
            << buttons;
    EXPECT_EQ(rig.windows.message_boxes.size(), shown);  // a refused call shows nothing
}

TEST(DeepLinkFamily, ReportsLinksOfItsSchemesOnly) {
    // The initial links hold one of the configured scheme and one foreign link, so the first query
    // has something to filter.
    LaunchLinks::instance().set_initial({"selvane://auth/callback?code=1", "https://example.com/"});
    FamilyRig rig;
    // The schemes go into the context before the family is started with it.
    rig.context.config.plugins["deep-link"]["schemes"] = json::array({"selvane"});
    ASSERT_TRUE(rig.start(make_deep_link_family()).ok());
    EXPECT_EQ(answer_json(rig.call("get_current")), json::array({"selvane://auth/callback?code=1"}));

    // The number 42 comes back as `handler` in the push, which is how the page finds its callback.
    rig.events.listen(kDeepLinkEvent, "main", "", 42);
    LaunchLinks::instance().deliver({"mailto:a@b.com"});  // another scheme: nothing reaches the page
    LaunchLinks::instance().deliver({"SELVANE://join/abc", "selvane://join/def"});
    // Waiting for one push is enough to catch the mail link too: had it been passed on, it would
    // have come first and failed the payload check.
    auto pushes = rig.windows.wait_pushes(1);
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].first, "main");
    EXPECT_EQ(pushes[0].second["event"], kDeepLinkEvent);
    EXPECT_EQ(pushes[0].second["handler"], 42);
    // The scheme is compared without regard to case, but the link reaches the page in its original
    // spelling, and both links of one delivery share one event.
    EXPECT_EQ(pushes[0].second["payload"], json::array({"SELVANE://join/abc", "selvane://join/def"}));
    // The delivered links have taken the place of the initial one; they are not added to it.
    EXPECT_EQ(answer_json(rig.call("get_current")),
              json::array({"SELVANE://join/abc", "selvane://join/def"}));

    // Without configured schemes no link is ours.
    FamilyRig bare;
    // `LaunchLinks` is shared with the first rig and has been given matching links by now, so the
    // null answer is down to the missing schemes.
    ASSERT_TRUE(bare.start(make_deep_link_family()).ok());
    EXPECT_EQ(answer_text(bare.call("get_current")), "null");
}
