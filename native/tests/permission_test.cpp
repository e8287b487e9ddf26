// The window permission check and the routing of every call, as one table of
// (window label, calling frame's origin, command) -> answer, over the real
// compiled-in permission set and families that report what reached them.
#include <gtest/gtest.h>

#include "app/build_context.hpp"
#include "app/startup.hpp"
#include "bridge/router.hpp"
#include "support/null_runtime.hpp"

using namespace selvane;

namespace {

// Takes the place of every family in the routing tests. Its answer names the family and command
// that were reached, so a resolved call proves that it passed the permission check and went to the
// right family.
class Reporting : public Family {
public:
    explicit Reporting(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    bool handle(const std::string& command, Invoke&, Reply& reply) override {
        // Returning false without a reply leaves the answer to the router, which says "Command
        // scope-app-index not found" for such a key.
        if (command.rfind("scope-", 0) == 0) return false;  // keys that name no command
        reply.resolve("reached " + name_ + "|" + command);
        return true;
    }

private:
    std::string name_;
};

struct Outcome {
    bool ok = false;
    std::string text;
};

class Routing : public ::testing::Test {
protected:
    // The lookup handed to build_app_context finds nothing, so no value it asks for can come from
    // the machine that runs the tests.
    Routing() : ctx(build_app_context([](const std::string&) { return std::nullopt; })), router(ctx, runtime, pool) {
        // Every family but the tray, as the shell registers them.
        for (const char* n : kCoreFamilyOrder) router.register_core_family(std::make_unique<Reporting>(n));
        for (const char* n : kAppFamilyOrder) router.register_family(std::make_unique<Reporting>(n));
        register_app_commands(router);
    }

    Outcome call(const std::string& label, const std::string& origin, const std::string& command,
                 Payload body = json::object()) {
        Outcome out;
        // Counts replies, because a call must be answered exactly once. With no reply at all, ok
        // stays false and text stays empty.
        int answers = 0;
        Invoke inv{command, std::move(body), {}, Caller{label, origin}, {}};
        // The callback writes to locals by reference, so these tests need commands that answer
        // before dispatch returns.
        router.dispatch(std::move(inv), Reply([&](Answer a) {
            ++answers;
            out.ok = a.ok;
            // Expects a string from a successful call, which is what Reporting gives; get would
            // throw on another JSON type.
            out.text = a.ok ? std::get<json>(a.value).get<std::string>() : a.error;
        }));
        EXPECT_EQ(answers, 1) << command;
        return out;
    }

    // Declared before the router, which is built from these three and is destroyed before them.
    AppContext ctx;
    test_support::NullRuntime runtime;
    TaskPool pool{1};
    Router router;
};

}  // namespace

TEST_F(Routing, PermissionTable) {
    const std::string app = kAppOrigin;
    struct Case {
        const char* label;
        std::string origin;
        const char* command;
        bool ok;
        // The full text expected, or just its beginning when it ends in a colon.
        const char* answer;
    };
    // The wording shows which stage refused. "not allowed by ACL" comes from the permission check
    // and carries the full name, while a granted call that finds no taker gets "not found" with
    // the bare command. So plugin:tray|new passes the check and fails at the lookup, but
    // plugin:nosuch|thing does not pass the check. plugin:sql has no bar to split at and is
    // treated as one unknown name. The localhost.evil.example row shows that an origin must match
    // as a whole, not by its beginning.
    const Case cases[] = {
        {"main", app, "plugin:process|restart", true, "reached process|restart"},
        {"main", app, "plugin:process|exit", false, "Command plugin:process|exit not allowed by ACL"},
        {"main", app, "plugin:dialog|confirm", false, "Command plugin:dialog|confirm not allowed by ACL"},
        {"main", app, "plugin:tray|new", false, "Command new not found"},  // granted, but no tray family
        {"main", app, "plugin:fs|scope-app-index", false, "Command scope-app-index not found"},
        {"main", app, "plugin:sql|select", true, "reached sql|select"},
        {"main", app, "plugin:webview|create_webview_window", true, "reached webview|create_webview_window"},
        {"yt_1700000000000", app, "plugin:sql|select", true, "reached sql|select"},
        {"yt_", app, "plugin:window|destroy", true, "reached window|destroy"},
        // A window the page made under another label gets no family command...
        {"settings", app, "plugin:sql|select", false, "Command plugin:sql|select not allowed by ACL"},
        {"main2", app, "plugin:path|join", false, "Command plugin:path|join not allowed by ACL"},
        // ...but still the application command.
        {"settings", app, "call_claude", false, "invalid args `request` for command `call_claude`:"},
        // Remote pages and foreign frames get nothing, family or application command.
        {"yt_1", "https://www.youtube-nocookie.com", "plugin:sql|select", false,
         "Command plugin:sql|select not allowed by ACL"},
        {"main", "https://evil.example", "call_claude", false, "Command call_claude not allowed by ACL"},
        {"main", "selvane-app://localhost.evil.example", "plugin:path|join", false,
         "Command plugin:path|join not allowed by ACL"},
        {"main", "null", "plugin:path|join", false, "Command plugin:path|join not allowed by ACL"},
        {"main", "", "call_claude", false, "Command call_claude not allowed by ACL"},
        {"main", "http://localhost:5173", "plugin:path|join", false, "Command plugin:path|join not allowed by ACL"},
        // Names that are no command.
        {"main", app, "frobnicate", false, "Command frobnicate not found"},
        {"main", app, "plugin:sql", false, "Command plugin:sql not found"},
        {"main", app, "plugin:nosuch|thing", false, "Command plugin:nosuch|thing not allowed by ACL"},
    };
    for (const auto& c : cases) {
        // call_claude gets a request it refuses before any network: its decoder's text shows it was reached.
        json body = std::string(c.command) == "call_claude" ? json{{"request", json::object()}} : json::object();
        const Outcome o = call(c.label, c.origin, c.command, body);
        EXPECT_EQ(o.ok, c.ok) << c.label << " " << c.origin << " " << c.command;
        // Compares as many characters as the expected text has. For call_claude that covers the
        // part up to the colon and leaves the decoder's details open.
        EXPECT_EQ(o.text.substr(0, std::string(c.answer).size()), c.answer) << c.label << " " << c.origin << " " << c.command;
        // Other rows must match to the end, so that extra text after the expected answer is
        // noticed.
        if (std::string(c.answer).back() != ':') {
            EXPECT_EQ(o.text, c.answer);
        }
    }
}

TEST_F(Routing, TheDevServerOriginIsTheAppsOwnOnlyWhenAllowed) {
    // This setting is made through a free function and not through the fixture, so a new fixture
    // should not be counted on to reset it.
    allow_dev_origin("http://localhost:5173");
    EXPECT_TRUE(call("main", "http://localhost:5173", "plugin:path|join").ok);
    // The port is part of the origin: 5174 is refused while 5173 is allowed.
    EXPECT_FALSE(call("main", "http://localhost:5174", "plugin:path|join").ok);
    // Takes the permission back, which is checked next. It also keeps the setting from reaching
    // other tests, since PermissionTable expects this same origin to be refused.
    allow_dev_origin("");
    EXPECT_FALSE(call("main", "http://localhost:5173", "plugin:path|join").ok);
}

TEST_F(Routing, ArgumentsThatAreNotAJsonObjectGetTheInvalidArgsText) {
    struct Case {
        Payload body;
        const char* answer;
    };
    // Bytes get a text of their own, as they have no keys to look in. The JSON bodies end in the
    // missing key text: null and an array hold no "request", and "Request" does not count because
    // keys are case-sensitive.
    const Case cases[] = {
        {bytes{1, 2, 3},
         "invalid args `request` for command `call_claude`: command call_claude expected a value for key request but "
         "the IPC call used a bytes payload"},
        {json(nullptr),  // what a malformed JSON body becomes
         "invalid args `request` for command `call_claude`: command call_claude missing required key request"},
        {json::array({1}),
         "invalid args `request` for command `call_claude`: command call_claude missing required key request"},
        {json::object({{"Request", 1}}),
         "invalid args `request` for command `call_claude`: command call_claude missing required key request"},
    };
    for (const auto& c : cases) {
        // Uses the app's own origin, so the call passes the permission check and the refusal comes
        // from reading the arguments.
        const Outcome o = call("main", kAppOrigin, "call_claude", c.body);
        EXPECT_FALSE(o.ok);
        // Compared in full, unlike the call_claude rows of the table above, so this is where the
        // whole wording is fixed.
        EXPECT_EQ(o.text, c.answer);
    }
}
