// call_claude end to end against a loopback stand-in for the Messages API:
// the argument refusals, the request bytes on the wire, the reply handling,
// transport failures and time-outs, the origin check and the call limit.
#include "commands/call_claude.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>

#include "bridge/router.hpp"
#include "call_claude_fake.hpp"
#include "commands/app_commands.hpp"
#include "commands/claude_exchange.hpp"
#include "commands/http_reason.hpp"

using namespace selvane;
using selvane::testing::LoopbackFake;

namespace {

constexpr const char* kKey = "sk-ant-secret-4711";

// Sets the command's environment for one test and puts it back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const std::string& base_url, const char* timeout_ms = "300") {
        setenv("SELVANE_ANTHROPIC_BASE_URL", base_url.c_str(), 1);
        setenv("SELVANE_ANTHROPIC_TIMEOUT_MS", timeout_ms, 1);
    }
    ~ScopedEnv() {
        unsetenv("SELVANE_ANTHROPIC_BASE_URL");
        unsetenv("SELVANE_ANTHROPIC_TIMEOUT_MS");
    }
};

struct Outcome {
    bool handled = true;
    bool ok = false;
    std::string text;  // the answer's content, or the error text
};

json request_args(const std::string& key = kKey,
                  json messages = json::array({{{"role", "user"}, {"content", "Hi"}}}),
                  const std::string& system = "You are a test.") {
    return json{{"request", {{"api_key", key}, {"messages", std::move(messages)}, {"system", system}}}};
}

// Starts a call as the router would hand it over; the future gives its answer.
std::future<Answer> start(Payload body, const std::string& command = "call_claude", bool* handled = nullptr) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Invoke call;
    call.command = command;
    call.body = std::move(body);
    call.caller = {"main", kAppOrigin};
    Reply reply([promise](Answer a) { promise->set_value(std::move(a)); }, command);
    const bool took = handle_app_command(call, reply);
    if (handled) *handled = took;
    if (!took) reply.reject("Command " + command + " not found");
    return future;
}

Outcome settle(std::future<Answer> f) {
    Outcome o;
    if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        o.text = "<no answer>";
        return o;
    }
    Answer a = f.get();
    o.ok = a.ok;
    o.text = a.ok ? std::get<json>(a.value).at("content").get<std::string>() : a.error;
    return o;
}

Outcome call(Payload body, const std::string& command = "call_claude") {
    bool handled = true;
    auto f = start(std::move(body), command, &handled);
    Outcome o = settle(std::move(f));
    o.handled = handled;
    return o;
}

// A port on which nothing listens.
int closed_port() {
    LoopbackFake probe(nullptr);
    return probe.port();
}

std::string refusal(const std::string& reason) {
    return "invalid args `request` for command `call_claude`: " + reason;
}

}  // namespace

TEST(CallClaude, RefusesBadArgumentsBeforeSendingAnything) {
    ScopedEnv env("http://127.0.0.1:" + std::to_string(closed_port()));
    struct Case {
        const char* what;
        Payload body;
        std::string error;
    };
    const json msgs = json::array();
    const Case cases[] = {
        {"no request", json::object(), refusal("command call_claude missing required key request")},
        {"arguments not an object", json::array({1}),
         refusal("command call_claude missing required key request")},
        {"bytes payload", bytes{1, 2, 3},
         refusal(
             "command call_claude expected a value for key request but the IPC call used a bytes payload")},
        {"request is a string", json{{"request", "q\"\\\n"}},
         refusal("invalid type: string \"q\\\"\\\\\\n\", expected struct ClaudeRequest")},
        {"request is an integer", json{{"request", -3}},
         refusal("invalid type: integer `-3`, expected struct ClaudeRequest")},
        {"request is a float", json{{"request", 1.5}},
         refusal("invalid type: floating point `1.5`, expected struct ClaudeRequest")},
        {"request is true", json{{"request", true}},
         refusal("invalid type: boolean `true`, expected struct ClaudeRequest")},
        {"request is null", json{{"request", nullptr}},
         refusal("invalid type: null, expected struct ClaudeRequest")},
        {"apiKey is another name", json{{"request", {{"apiKey", "k"}, {"messages", msgs}, {"system", ""}}}},
         refusal("missing field `api_key`")},
        {"system null", json{{"request", {{"api_key", "k"}, {"messages", msgs}, {"system", nullptr}}}},
         refusal("invalid type: null, expected a string")},
        // A present, ill-typed member is reported before an absent one.
        {"only messages, a number", json{{"request", {{"messages", 5}}}},
         refusal("invalid type: integer `5`, expected a sequence")},
        {"api_key and system numbers", json{{"request", {{"system", 1}, {"api_key", 2}}}},
         refusal("invalid type: integer `2`, expected a string")},
        {"messages an object",
         json{{"request", {{"api_key", "k"}, {"messages", json::object()}, {"system", ""}}}},
         refusal("invalid type: map, expected a sequence")},
        {"no system", json{{"request", {{"api_key", "k"}, {"messages", msgs}}}},
         refusal("missing field `system`")},
        {"array of two", json{{"request", json::array({"k", msgs})}},
         refusal("invalid length 2, expected struct ClaudeRequest with 3 elements")},
        {"empty array", json{{"request", json::array()}},
         refusal("invalid length 0, expected struct ClaudeRequest with 3 elements")},
        {"array of four", json{{"request", json::array({"k", msgs, "s", nullptr})}},
         refusal("invalid length 4, expected fewer elements in array")},
        {"array, second a number", json{{"request", json::array({"k", 5})}},
         refusal("invalid type: integer `5`, expected a sequence")},
    };
    for (const auto& c : cases) {
        const Outcome o = call(c.body);
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(o.text, c.error) << c.what;
    }
}

TEST(CallClaude, MatchesItsNameByteForByte) {
    for (const char* name : {"Call_claude", "call_claude ", "call_claud", "CALL_CLAUDE"}) {
        const Outcome o = call(request_args(), name);
        EXPECT_FALSE(o.handled) << name;
        EXPECT_EQ(o.text, std::string("Command ") + name + " not found");
    }
}

TEST(CallClaude, SendsTheExactRequestBytes) {
    LoopbackFake fake(LoopbackFake::replying(LoopbackFake::response(200, R"({"content":[{"text":"ok"}]})")));
    ScopedEnv env(fake.base_url());
    // Members in the page's order, extra members the reader ignores, a tab in
    // the key (a valid header byte), an empty system text.
    const json args = json::parse(R"({"other":1,"request":{"system":"","model":"claude-haiku-4-5-20251001",
        "max_tokens":10,"messages":[{"role":"user","content":"Hi","zeta":{"b":1,"a":[2,{"y":1,"x":0}]}},
        "Error: earlier",null],"api_key":"sk-test\tkey"}})");
    const Outcome o = call(args);
    ASSERT_TRUE(o.ok) << o.text;
    EXPECT_EQ(o.text, "ok");

    const std::string body =
        R"({"max_tokens":1024,"messages":[{"content":"Hi","role":"user","zeta":{"a":[2,{"x":0,"y":1}],"b":1}},)"
        R"("Error: earlier",null],"model":"claude-sonnet-4-6","system":""})";
    const std::string expected =
        "POST /v1/messages HTTP/1.1\r\n"
        "Host: 127.0.0.1:" +
        std::to_string(fake.port()) +
        "\r\n"
        "Accept: */*\r\n"
        "x-api-key: sk-test\tkey\r\n"
        "anthropic-version: 2023-06-01\r\n"
        "content-type: application/json\r\n"
        "Content-Length: " +
        std::to_string(body.size()) +
        "\r\n"
        "\r\n" +
        body;
    ASSERT_EQ(fake.request_count(), 1u);
    EXPECT_EQ(fake.requests()[0], expected);

    // An empty key still sends the header, with an empty value.
    ASSERT_TRUE(call(request_args("")).ok);
    ASSERT_EQ(fake.request_count(), 2u);
    EXPECT_NE(fake.requests()[1].find("\r\nAccept: */*\r\nx-api-key:\r\nanthropic-version: 2023-06-01\r\n"),
              std::string::npos)
        << fake.requests()[1];
}

TEST(CallClaude, TurnsRepliesIntoAnswersAndErrors) {
    using F = LoopbackFake;
    const std::string parse = "Failed to parse response: error decoding response body";
    struct Case {
        const char* what;
        std::string reply;  // raw bytes the fake sends, then it closes the connection
        bool ok;
        std::string text;
    };
    const Case cases[] = {
        {"text", F::response(200, R"({"content":[{"type":"text","text":"Say \"hi\"\n\u00e9"}],"id":"m"})"),
         true, "Say \"hi\"\n\xC3\xA9"},
        {"trailing white space", F::response(200, "{\"content\":[{\"text\":\"a\"}]}\n\r\n \t"), true, "a"},
        {"empty content", F::response(200, R"({"content":[]})"), true, ""},
        {"no content", F::response(200, R"({"id":"m"})"), true, ""},
        {"content not an array", F::response(200, R"({"content":"text"})"), true, ""},
        {"reply not an object", F::response(200, R"([1,2])"), true, ""},
        // Only the first block counts, whatever its type says.
        {"first block without text",
         F::response(200, R"({"content":[{"type":"tool_use"},{"text":"later"}]})"), true, ""},
        {"first block text not a string", F::response(200, R"({"content":[{"text":5}]})"), true, ""},
        {"type not looked at", F::response(200, R"({"content":[{"type":"image","text":"first"}]})"), true,
         "first"},
        {"201 is success", F::response(201, R"({"content":[{"text":"made"}]})"), true, "made"},
        {"401",
         F::response(
             401,
             R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"),
         false, "API error 401 Unauthorized: invalid x-api-key"},
        {"500 without error", F::response(500, R"({"ok":false})"), false,
         "API error 500 Internal Server Error: Unknown error"},
        {"500 error not an object", F::response(500, R"({"error":"boom"})"), false,
         "API error 500 Internal Server Error: Unknown error"},
        {"529", F::response(529, R"({"error":{"type":"overloaded_error","message":"Overloaded"}})"), false,
         "API error 529 <unknown status code>: Overloaded"},
        {"413", F::response(413, R"({"error":{"message":"big"}})"), false,
         "API error 413 Payload Too Large: big"},
        {"418", F::response(418, R"({"error":{"message":"tea"}})"), false, "API error 418 I'm a teapot: tea"},
        {"422", F::response(422, R"({"error":{"message":"x"}})"), false,
         "API error 422 Unprocessable Entity: x"},
        {"404 text json string", F::response(404, R"("nope")"), false,
         "API error 404 Not Found: Unknown error"},
        // The body is parsed before the status is looked at.
        {"502 html", F::response(502, "<html><body>Bad gateway</body></html>", "text/html"), false, parse},
        {"200 empty body", F::response(200, ""), false, parse},
        {"200 plain text", F::response(200, "hello", "text/plain"), false, parse},
        {"characters after the value", F::response(200, R"({"content":[]} x)"), false, parse},
        {"byte-order mark", F::response(200, "\xEF\xBB\xBF{}"), false, parse},
        {"invalid UTF-8", F::response(200, "{\"content\":[{\"text\":\"\xFF\"}]}"), false, parse},
        {"body cut short",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"content\":[",
         false, parse},
        {"chunked body cut short",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n{\"content\":[{\"te", false, parse},
    };
    for (const auto& c : cases) {
        LoopbackFake fake([bytes = c.reply](LoopbackFake&, int fd, const std::string&) {
            LoopbackFake::send_all(fd, bytes);
            ::shutdown(fd, SHUT_RDWR);
        });
        ScopedEnv env(fake.base_url());
        const Outcome o = call(request_args());
        EXPECT_EQ(o.ok, c.ok) << c.what << ": " << o.text;
        EXPECT_EQ(o.text, c.text) << c.what;
        EXPECT_EQ(o.text.find(kKey), std::string::npos) << c.what;
    }
}

TEST(CallClaude, ReportsTransportFailuresWithoutTheKey) {
    // A listener whose accept queue is full: the connection attempt hangs.
    LoopbackFake full(nullptr, /*backlog=*/0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(full.port()));
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    LoopbackFake stall([](LoopbackFake& f, int fd, const std::string&) { f.hold(fd); });
    LoopbackFake elsewhere(
        LoopbackFake::replying(LoopbackFake::response(200, R"({"content":[{"text":"leak"}]})")));
    const std::string elsewhere_url = "http://localhost:" + std::to_string(elsewhere.port()) + "/v1/messages";
    LoopbackFake redirecting(LoopbackFake::replying(
        "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + elsewhere_url + "\r\nContent-Length: 0\r\n\r\n"));

    const std::string nothing = "http://127.0.0.1:" + std::to_string(closed_port());
    const std::string refused =
        "Request failed: the Anthropic API address is not allowed; it must be an https address (plain http "
        "only to "
        "this computer).";
    struct Case {
        const char* what;
        std::string base_url;
        std::string key;
        std::string error;
    };
    const Case cases[] = {
        {"nothing listening", nothing, kKey,
         "Request failed: error sending request for url (" + nothing + "/v1/messages)"},
        {"connect time-out", full.base_url(), kKey,
         "Request failed: error sending request for url (" + full.base_url() +
             "/v1/messages): connecting timed out after 300 ms"},
        {"stalled server", stall.base_url(), kKey,
         "Request failed: error sending request for url (" + stall.base_url() +
             "/v1/messages): the server sent no data for 300 ms"},
        // TLS to a server that never answers the handshake: part of connecting.
        {"TLS handshake stalls", "https://127.0.0.1:" + std::to_string(stall.port()), kKey,
         "Request failed: error sending request for url (https://127.0.0.1:" + std::to_string(stall.port()) +
             "/v1/messages): connecting timed out after 300 ms"},
        {"redirect to another host", redirecting.base_url(), kKey,
         "Request failed: error following redirect for url (" + redirecting.base_url() +
             "/v1/messages): the server redirected to another address, which is not followed"},
        {"key with a line feed", stall.base_url(), std::string(kKey) + "\n", "Request failed: builder error"},
        {"key with a control byte", stall.base_url(), "sk\x01", "Request failed: builder error"},
        {"key with DEL", stall.base_url(), "sk\x7f", "Request failed: builder error"},
        {"plain http elsewhere", "http://example.com", kKey, refused},
        {"another scheme", "ftp://127.0.0.1", kKey, refused},
        {"user info in the address", "https://user:pw@api.example.com", kKey, refused},
        {"no address", "not a url", kKey, refused},
    };
    for (const auto& c : cases) {
        const std::size_t stalled_before = stall.request_count();
        ScopedEnv env(c.base_url);
        const Outcome o = call(request_args(c.key));
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(o.text, c.error) << c.what;
        EXPECT_EQ(o.text.find(kKey), std::string::npos) << c.what;
        if (c.base_url == stall.base_url() && c.key != kKey) {
            EXPECT_EQ(stall.request_count(), stalled_before) << c.what << ": nothing may be sent";
        }
    }
    EXPECT_EQ(elsewhere.request_count(), 0u) << "the key went to another host";
    for (int fd : fillers) ::close(fd);
}

TEST(CallClaude, FollowsRedirectsWithinTheSameOrigin) {
    // 307 keeps the method and body; 303 turns the request into a GET without a body.
    for (int code : {307, 303}) {
        LoopbackFake fake([code](LoopbackFake&, int fd, const std::string& request) {
            if (request.find(" /v1/messages ") != std::string::npos)
                LoopbackFake::send_all(fd, "HTTP/1.1 " + std::to_string(code) +
                                               " Moved\r\nLocation: /v2/here\r\nContent-Length: 0\r\n\r\n");
            else
                LoopbackFake::send_all(fd, LoopbackFake::response(200, R"({"content":[{"text":"moved"}]})"));
        });
        ScopedEnv env(fake.base_url());
        const Outcome o = call(request_args());
        EXPECT_TRUE(o.ok) << code << ": " << o.text;
        EXPECT_EQ(o.text, "moved");
        const auto reqs = fake.requests();
        ASSERT_EQ(reqs.size(), 2u) << code;
        EXPECT_EQ(reqs[1].rfind(code == 307 ? "POST /v2/here " : "GET /v2/here ", 0), 0u) << reqs[1];
        EXPECT_NE(reqs[1].find(std::string("x-api-key: ") + kKey + "\r\n"), std::string::npos);
        if (code == 303) {
            EXPECT_EQ(reqs[1].find("content-type"), std::string::npos) << reqs[1];
        } else {
            EXPECT_EQ(reqs[1].substr(reqs[1].find("\r\n\r\n") + 4),
                      reqs[0].substr(reqs[0].find("\r\n\r\n") + 4));
        }
    }
}

TEST(CallClaude, RefusesAFifthCallWhileFourRun) {
    LoopbackFake fake([](LoopbackFake& f, int fd, const std::string&) {
        f.wait_gate();
        LoopbackFake::send_all(fd, LoopbackFake::response(200, R"({"content":[{"text":"done"}]})"));
    });
    ScopedEnv env(fake.base_url(), "20000");
    std::vector<std::future<Answer>> running;
    for (unsigned i = 0; i < kMaxClaudeCalls; ++i) running.push_back(start(request_args()));
    ASSERT_TRUE(fake.wait_for_requests(kMaxClaudeCalls));

    const Outcome fifth = call(request_args());
    EXPECT_FALSE(fifth.ok);
    EXPECT_EQ(fifth.text, kClaudeBusyText);

    fake.release();
    for (auto& f : running) {
        const Outcome o = settle(std::move(f));
        EXPECT_TRUE(o.ok) << o.text;
        EXPECT_EQ(o.text, "done");
    }
    // The slots are free again once the answers are in.
    const Outcome after = call(request_args());
    EXPECT_TRUE(after.ok) << after.text;
    EXPECT_EQ(fake.request_count(), kMaxClaudeCalls + 1);
}

namespace {

class NoWindows : public WindowRuntime {
public:
    void dispatch(std::function<void()> fn) override { fn(); }
    void push(const std::string&, const json&) override {}
    result<void> create_window(const WindowSpec&) override { return {}; }
    result<void> destroy_window(const std::string&) override { return {}; }
    std::vector<std::string> window_labels() const override { return {"main"}; }
    std::optional<WindowInfo> window_info(const std::string&) const override { return std::nullopt; }
    void message_box(const MessageBoxSpec&, std::function<void(std::string)> done) override {
        done(kDialogOkLabel);
    }
    void file_dialog(const FileDialogSpec&,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override {
        done(std::nullopt);
    }
    void print_to_pdf(const std::string&, const std::string&, std::function<void(result<void>)> done) override {
        done(fail("no display"));
    }
    void quit() override {}
};

}  // namespace

TEST(CallClaude, AnswersOnlyTheAppsOwnOriginThroughTheRouter) {
    LoopbackFake fake(
        LoopbackFake::replying(LoopbackFake::response(200, R"({"content":[{"text":"routed"}]})")));
    ScopedEnv env(fake.base_url());
    AppContext context;
    NoWindows windows;
    TaskPool tasks(1);
    Router router(context, windows, tasks);
    router.set_app_handler(handle_app_command);

    auto route = [&](const std::string& command, const std::string& origin, const std::string& label) {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        Invoke call;
        call.command = command;
        call.body = request_args();
        call.caller = {label, origin};
        router.dispatch(std::move(call),
                        Reply([promise](Answer a) { promise->set_value(std::move(a)); }, command));
        return settle(std::move(future));
    };

    const Outcome foreign = route("call_claude", "https://www.youtube-nocookie.com", "yt_1700000000000");
    EXPECT_FALSE(foreign.ok);
    EXPECT_EQ(foreign.text, "Command call_claude not allowed by ACL");
    EXPECT_EQ(fake.request_count(), 0u);

    const Outcome unknown = route("call_claudes", kAppOrigin, "main");
    EXPECT_EQ(unknown.text, "Command call_claudes not found");

    // Any window of the app's own pages may call it.
    const Outcome own = route("call_claude", kAppOrigin, "yt_1700000000000");
    EXPECT_TRUE(own.ok) << own.text;
    EXPECT_EQ(own.text, "routed");
}

TEST(ClaudeResponse, WritesCompactEscapedJson) {
    EXPECT_EQ(ClaudeResponse{""}.to_json(), R"({"content":""})");
    EXPECT_EQ(ClaudeResponse{"a\"b\\c\nd\x01/\x7f\xC3\xA9"}.to_json(),
              "{\"content\":\"a\\\"b\\\\c\\nd\\u0001/\x7f\xC3\xA9\"}");
}

TEST(ReasonPhrase, KnowsExactlyTheRegisteredCodes) {
    auto registered = [](unsigned c) {
        return (c >= 100 && c <= 103) || (c >= 200 && c <= 208) || c == 226 || (c >= 300 && c <= 305) ||
               c == 307 || c == 308 || (c >= 400 && c <= 418) || (c >= 421 && c <= 426) || c == 428 ||
               c == 429 || c == 431 || c == 451 || (c >= 500 && c <= 508) || c == 510 || c == 511;
    };
    for (unsigned c = 0; c < 1000; ++c)
        EXPECT_EQ(reason_phrase(c) != "<unknown status code>", registered(c)) << c;
    EXPECT_EQ(reason_phrase(203), "Non-Authoritative Information");
    EXPECT_EQ(reason_phrase(429), "Too Many Requests");
    EXPECT_EQ(reason_phrase(503), "Service Unavailable");
}
