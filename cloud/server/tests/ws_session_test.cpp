// The realtime connection's write queue, against a real loopback socket and a
// Beast client. The server's io_context runs only when a test polls it, on the
// test's own thread, so the session's handlers run in the order the test set up.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "auth_api.hpp"
#include "crypto.hpp"
#include "hub.hpp"
#include "ws_session.hpp"

using namespace cloud;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t kQueueCap = 4096;  // the session's write queue limit

Config test_config() {
    Config c;
    c.jwt_secret = "ws-session-test-secret-0123456789abcdef";
    return c;
}

// One realtime connection: a WsSession on the server side, a Beast client on the other.
struct Link {
    Services services{test_config()};
    asio::thread_pool workers{1};
    Hub hub{services, workers};
    asio::io_context ioc;
    std::shared_ptr<WsSession> session;
    asio::io_context client_ioc;
    websocket::stream<tcp::socket> client{client_ioc};

    // Small socket buffers (0: the system's) keep a large frame's write pending while the client does not read.
    explicit Link(int buffer_bytes = 0) {
        EXPECT_TRUE(init_crypto());
        tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        auto& cs = client.next_layer();
        cs.open(tcp::v4());
        if (buffer_bytes) cs.set_option(asio::socket_base::receive_buffer_size(buffer_bytes));
        cs.connect(acceptor.local_endpoint());
        tcp::socket socket(asio::make_strand(ioc));
        acceptor.accept(socket);
        if (buffer_bytes) socket.set_option(asio::socket_base::send_buffer_size(buffer_bytes));

        std::atomic<bool> done{false};
        std::string error;
        // The handshake, then a heartbeat and its answer: the session has taken the connection as its own.
        std::thread handshake([&] {
            beast::error_code ec;
            client.handshake("127.0.0.1", "/realtime/v1/websocket?apikey=" + anon_key(services.cfg.jwt_secret) + "&vsn=2.0.0", ec);
            if (!ec) client.write(asio::buffer(std::string(R"(["","1","phoenix","heartbeat",{}])")), ec);
            beast::flat_buffer answer;
            if (!ec) client.read(answer, ec);
            if (ec) error = ec.message();
            done = true;
        });
        beast::tcp_stream stream(std::move(socket));
        beast::flat_buffer buffer;
        http::request<http::string_body> req;
        http::read(stream, buffer, req);
        session = std::make_shared<WsSession>(std::move(stream), services, hub, workers);
        session->run(std::move(req));
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done && std::chrono::steady_clock::now() < until) poll();
        handshake.join();
        EXPECT_EQ(error, "");
    }

    void poll() {
        ioc.restart();
        ioc.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Polls the server until nothing holds the session any more (its socket closed, its handlers done).
    bool session_ends() {
        std::weak_ptr<WsSession> w = session;
        session.reset();
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!w.expired() && std::chrono::steady_clock::now() < until) poll();
        return w.expired();
    }

    // Every whole message the client can read, until the connection ends (or 5 s pass).
    std::vector<std::string> client_reads() {
        std::vector<std::string> got;
        beast::flat_buffer buffer;
        bool ended = false;
        std::function<void()> next = [&] {
            client.async_read(buffer, [&](beast::error_code ec, std::size_t) {
                if (ec) {
                    ended = true;
                    return;
                }
                got.push_back(beast::buffers_to_string(buffer.data()));
                buffer.consume(buffer.size());
                next();
            });
        };
        next();
        client_ioc.run_for(std::chrono::seconds(5));
        EXPECT_TRUE(ended) << "the connection stayed open";
        return got;
    }
};

std::string frame(size_t n, size_t size = 200) {
    std::string f = R"(["","",")" + std::to_string(n) + R"(","postgres_changes",{"data":")";
    f.resize(size - 3, 'x');
    return f + "\"}]";
}

// A client that fell too far behind is dropped: its session leaves, its socket closes, and the
// frame being written at that moment is neither freed nor mutated before its write completes.
TEST(WsSessionQueue, DropsAClientThatFellBehindWhileAFrameIsBeingWritten) {
    struct Case {
        const char* name;
        int buffer_bytes;
        size_t first_size;  // the frame whose write is under way when the queue overflows
        bool first_arrives;
    };
    const Case cases[] = {
        // Its bytes went out at once; the completion waits on the strand behind the frames that overflow.
        {"written, completion pending", 0, 600, true},
        // The client reads nothing: the write waits on the socket when the connection is dropped.
        {"stuck on the socket", 4096, 4 << 20, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Link link(c.buffer_bytes);
        std::string first = frame(0, c.first_size);
        // All posted before the server runs: the strand takes them in one go.
        link.session->send_frame(first);
        for (size_t i = 1; i <= kQueueCap + 8; ++i) link.session->send_frame(frame(i));
        EXPECT_TRUE(link.session_ends());
        auto got = link.client_reads();
        if (c.first_arrives)
            EXPECT_EQ(got, std::vector<std::string>{first});
        else
            EXPECT_TRUE(got.empty()) << got.size() << " messages";
    }
}

}  // namespace
