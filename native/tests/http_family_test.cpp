/*
 * Drives the HTTP family through its commands against servers on the loopback interface. fetch
 * takes a client config and answers an id, fetch_send answers the response head for that id, and
 * fetch_read_body hands out the body in pieces until one is flagged as the last. The id is gone
 * after that piece or after fetch_cancel. HttpRig sets the allowed URLs and wraps the first and
 * third steps, while hello gives fixed replies by path. The tests cover streaming, scope,
 * redirects, cancelling and time-outs, and check the error texts by their wording.
 */
#include "families/http_family.hpp"

#include <gtest/gtest.h>

#include "net_test_support.hpp"

using namespace selvane;
using namespace selvane::testing;

namespace {

struct HttpRig : FamilyRig {
    // The allow list has to be in the context before start, which runs the family's init with a
    // host built on that same context.
    explicit HttpRig(std::vector<std::string> allow, HttpOptions opt = {}) {
        context.capability.http_allow = std::move(allow);
        EXPECT_TRUE(start(make_http_family(opt)).ok());
    }
    std::uint64_t fetch(json config) {
        Answer a = call("fetch", {{"clientConfig", std::move(config)}});
        EXPECT_TRUE(a.ok) << a.error;
        // EXPECT_TRUE does not stop the test, so a refused fetch still gets here; 0 is returned
        // because reading a number out of the null JSON of a failed answer would throw.
        return a.ok ? answer_json(a).get<std::uint64_t>() : 0;
    }
    // Reads the whole body; every answer but the last must end in 0.
    std::string read_body(std::uint64_t rid, int* answers = nullptr) {
        std::string body;
        // The bound turns a body whose last flag never comes into a test failure instead of a
        // hang.
        for (int i = 0; i < 100000; ++i) {
            Answer a = call("fetch_read_body", {{"rid", rid}});
            if (!a.ok) return "error: " + a.error;
            bytes b = answer_bytes(a);
            // Guards back() and end() - 1 below, which need at least one byte. answer_bytes also
            // gives an empty value when the answer held JSON.
            if (b.empty()) return "error: empty answer";
            // The last byte of an answer is a flag and not body data: "hello world" in one piece
            // arrives as 12 bytes, the twelfth being 1.
            const bool last = b.back() == 1;
            EXPECT_TRUE(b.back() == 0 || b.back() == 1);
            body.append(b.begin(), b.end() - 1);
            if (answers) *answers = i + 1;
            if (last) return body;
        }
        return "error: endless body";
    }
};

void hello(const HttpRequest& req, int fd, const std::atomic<bool>&) {
    if (req.target == "/hello") {
        send_all(fd, LoopbackServer::response(200, "OK", "hello world", {{"X-Test", "yes"}}));
    } else if (req.target == "/echo") {
        // LoopbackServer stores header names in lower case, hence "x-token" for a header sent as
        // X-Token. at() throws when it is missing, so requests to /echo must carry it.
        send_all(fd, LoopbackServer::response(201, "Created",
                                              req.method + " " + req.headers.at("x-token") + " " + req.body));
    } else if (req.target == "/empty") {
        send_all(fd, LoopbackServer::response(204, "No Content", ""));
    } else if (req.target == "/bare-422" || req.target == "/bare-529") {
        // A status line without its reason phrase, as HTTP/2 replies have none.
        send_all(fd, LoopbackServer::response(std::stoi(req.target.substr(6)), "", "{}"));
    } else if (req.target == "/moved") {
        send_all(fd, LoopbackServer::response(302, "Found", "go away", {{"Location", "/hello"}}));
    } else {
        send_all(fd, LoopbackServer::response(404, "Not Found", "none"));
    }
}

}  // namespace

TEST(HttpFamily, AnswersHeadAndBodyInFlaggedChunks) {
    LoopbackServer server(hello);
    // The server's port is picked at run time, so the scope pattern is built from base().
    // Declaring the rig after the server also means the family is torn down while the server still
    // exists.
    HttpRig rig({server.base() + "/*"});

    auto rid = rig.fetch({{"method", "GET"}, {"url", server.base() + "/hello"}, {"headers", json::array()}});
    json head = answer_json(rig.call("fetch_send", {{"rid", rid}}));
    EXPECT_EQ(head["status"], 200);
    EXPECT_EQ(head["statusText"], "OK");
    EXPECT_EQ(head["url"], server.base() + "/hello");
    EXPECT_EQ(head["rid"], rid);
    // Headers come as [name, value] pairs with the server's spelling of the name. Searching the
    // dumped text leaves room for the other headers of the reply, such as Content-Length.
    EXPECT_NE(head["headers"].dump().find(R"(["X-Test","yes"])"), std::string::npos) << head.dump();
    EXPECT_EQ(rig.read_body(rid), "hello world");
    // The final answer retired the id.
    EXPECT_EQ(answer_text(rig.call("fetch_read_body", {{"rid", rid}})),
              "error: There is no request with id " + std::to_string(rid) + ".");

    // Method, headers and a byte body reach the server.
    rid = rig.fetch({{"method", "post"},
                     {"url", server.base() + "/echo"},
                     {"headers", json::array({json::array({"X-Token", "t1"})})},
                     {"data", json::array({'a', 'b', 0xff})}});
    EXPECT_EQ(answer_json(rig.call("fetch_send", {{"rid", rid}}))["status"], 201);
    // The method was given as "post" and arrives in upper case. The byte 0xff is not valid UTF-8
    // on its own, so its return shows that the body travels as raw bytes both ways.
    EXPECT_EQ(rig.read_body(rid), "POST t1 ab\xff");

    // Without a reason phrase from the server, statusText is the registered one (or empty).
    for (const auto& [path, text] :
         {std::pair{"/bare-422", "Unprocessable Entity"}, std::pair{"/bare-529", ""}}) {
        rid = rig.fetch({{"url", server.base() + path}});
        EXPECT_EQ(answer_json(rig.call("fetch_send", {{"rid", rid}}))["statusText"], text) << path;
        // The text is not checked here; reading to the last piece retires the id before the next
        // request.
        rig.read_body(rid);
    }

    // An empty body is the single flag byte 1.
    rid = rig.fetch({{"url", server.base() + "/empty"}});
    EXPECT_EQ(answer_json(rig.call("fetch_send", {{"rid", rid}}))["status"], 204);
    Answer last = rig.call("fetch_read_body", {{"rid", rid}});
    EXPECT_EQ(answer_bytes(last), bytes{1});
}

TEST(HttpFamily, StreamsALargeBodyWithoutWaitingForItsEnd) {
    constexpr std::size_t kPart = 256 * 1024, kParts = 40;  // 10 MiB
    std::promise<void> head_seen;
    auto head_seen_future = head_seen.get_future().share();
    // The handler uses head_seen_future by reference. It is declared before the server, so it
    // outlives the connection thread that the server's destructor joins.
    LoopbackServer server([&](const HttpRequest&, int fd, const std::atomic<bool>&) {
        send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kPart * kParts) + "\r\n\r\n");
        // Part 0 goes out with the head and part 1 waits for the signal. If fetch_send held its
        // answer back until the body was complete, this wait would run for its full 10 seconds.
        for (std::size_t i = 0; i < kParts; ++i) {
            // The rest of the body only goes out once the page has the head.
            if (i == 1) head_seen_future.wait_for(10s);
            if (!send_all(fd, std::string(kPart, static_cast<char>('a' + i % 26)))) return;
        }
    });
    HttpOptions opt;
    opt.buffer_limit = 64 * 1024;
    opt.chunk_limit = 32 * 1024;
    HttpRig rig({server.base() + "/*"}, opt);

    auto rid = rig.fetch({{"url", server.base() + "/big"}});
    EXPECT_EQ(answer_json(rig.call("fetch_send", {{"rid", rid}}))["status"], 200);
    // Must come after the head was answered and before the body is read, since the handler holds
    // back parts 1 to 39 until then.
    head_seen.set_value();
    int answers = 0;
    std::string body = rig.read_body(rid, &answers);
    ASSERT_EQ(body.size(), kPart * kParts);
    // Each part is filled with one letter, so one byte per part shows lost or swapped parts: part
    // 27 must hold 'b', as 27 % 26 is 1. The size assertion above keeps the index in range.
    for (std::size_t i = 0; i < kParts; ++i)
        ASSERT_EQ(body[i * kPart + 7], static_cast<char>('a' + i % 26)) << i;
    // 10,485,760 bytes in pieces of at most 32,768 need 320 answers or more; shorter pieces raise
    // the count.
    EXPECT_GE(answers, static_cast<int>(kPart * kParts / opt.chunk_limit));
}

TEST(HttpFamily, RefusesUrlsOutsideTheScope) {
    LoopbackServer server(hello);
    HttpRig rig({server.base() + "/*", "https://cloud.example.com/*", "http://plain.example.com/*"});
    const std::string cases[] = {
        "https://other.example.com/x",
        "http://plain.example.com/x",               // plain http only to this machine
        "https://cloud.example.com@evil.example/",  // user info never passes for the host
        "https://cloud.example.com:8443/x",
        "ftp://cloud.example.com/x",
        "not a url",
    };
    for (const auto& url : cases) {
        // Uses call instead of rig.fetch, which would report the expected refusal as a failure.
        // The refusal comes from fetch itself, before there is an id to send.
        EXPECT_EQ(answer_text(rig.call("fetch", {{"clientConfig", {{"url", url}}}})),
                  "error: url not allowed on the configured scope: " + url);
    }
    EXPECT_TRUE(server.requests().empty());
    // This url is within the scope, so the header value alone causes the refusal. Its CR LF would
    // otherwise start a second header line in the request.
    EXPECT_EQ(
        answer_text(rig.call(
            "fetch", {{"clientConfig",
                       {{"url", server.base() + "/hello"}, {"headers", {{"X-Bad", "a\r\nInjected: 1"}}}}}})),
        "error: The value of request header X-Bad contains a line break.");
}

TEST(HttpFamily, FollowsRedirectsOnlyWithinTheOrigin) {
    LoopbackServer other(hello);
    // The handler refers to other, which is declared first and so destroyed last, after this
    // server has joined its threads.
    LoopbackServer server([&](const HttpRequest& req, int fd, const std::atomic<bool>& s) {
        if (req.target == "/away")
            send_all(fd, LoopbackServer::response(302, "Found", "", {{"Location", other.base() + "/hello"}}));
        else
            hello(req, fd, s);
    });
    // Both servers are in the scope: the origin rule alone refuses the hop.
    HttpRig rig({server.base() + "/*", other.base() + "/*"});

    auto rid = rig.fetch({{"url", server.base() + "/moved"}});
    json head = answer_json(rig.call("fetch_send", {{"rid", rid}}));
    EXPECT_EQ(head["status"], 200);
    EXPECT_EQ(head["url"], server.base() + "/hello");
    // The body is that of the final page; the redirect's own "go away" does not show up in it.
    EXPECT_EQ(rig.read_body(rid), "hello world");

    rid = rig.fetch({{"url", server.base() + "/away"}});
    EXPECT_EQ(
        answer_text(rig.call("fetch_send", {{"rid", rid}})),
        "error: The server redirected to another origin, which is not allowed: " + other.base() + "/hello");
    // The hop is refused before the second server is contacted, not after its reply came in.
    EXPECT_TRUE(other.requests().empty());
}

TEST(HttpFamily, TimeOutsAndFailuresHaveClearTexts) {
    // Takes the request and sends nothing until the server is being destroyed. Watching stopping
    // is what lets the destructor join this thread.
    LoopbackServer silent([](const HttpRequest&, int, const std::atomic<bool>& stopping) {
        while (!stopping) std::this_thread::sleep_for(20ms);
    });
    HttpOptions opt;
    opt.idle_timeout_ms = 500;
    // Port 1 is in the scope so that the request gets as far as connecting, where nothing is
    // expected to listen.
    HttpRig rig({silent.base() + "/*", "http://127.0.0.1:1/*"}, opt);

    auto rid = rig.fetch({{"url", silent.base() + "/slow"}});
    EXPECT_EQ(answer_text(rig.call("fetch_send", {{"rid", rid}})),
              "error: The server at http://127.0.0.1:" + std::to_string(silent.port()) +
                  " sent nothing for 0.5 seconds; the request was stopped.");

    rid = rig.fetch({{"url", "http://127.0.0.1:1/x"}});
    std::string refused = answer_text(rig.call("fetch_send", {{"rid", rid}}));
    // rfind with position 0 tests for a prefix; the reason after the colon is left open.
    EXPECT_EQ(refused.rfind("error: Could not connect to http://127.0.0.1:1: ", 0), 0u) << refused;

    // Cancelling answers the waiting call and forgets the id.
    rid = rig.fetch({{"url", silent.base() + "/slow"}});
    // Asynchronous because the answer is due only once the request is cancelled. The cancel has to
    // arrive within the 500 ms idle limit, or the time-out text would answer first.
    auto pending = rig.call_async("fetch_send", {{"rid", rid}});
    EXPECT_TRUE(rig.call("fetch_cancel", {{"rid", rid}}).ok);
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(answer_text(pending.get()), "error: The request was cancelled.");
    EXPECT_EQ(answer_text(rig.call("fetch_send", {{"rid", rid}})),
              "error: There is no request with id " + std::to_string(rid) + ".");
}

TEST(HttpFamily, ConnectTimeOutHasAClearText) {
    // A listener that never accepts, with its queue filled: the next connection attempt hangs.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // On Linux a backlog of 0 still admits one connection, so two fillers are enough to use up the
    // queue.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because a connect that finds the queue full would otherwise hold up the
        // test itself.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    // Gives the fillers' handshakes time to settle before the family tries to connect.
    std::this_thread::sleep_for(100ms);
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    HttpOptions opt;
    opt.connect_timeout_ms = 500;
    HttpRig rig({base + "/*"}, opt);
    auto rid = rig.fetch({{"url", base + "/x"}});
    EXPECT_EQ(answer_text(rig.call("fetch_send", {{"rid", rid}})),
              "error: The connection to " + base + " timed out after 0.5 seconds.");
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}
