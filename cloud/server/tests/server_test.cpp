// The service's stop with clients arriving at that moment: the listener is
// closed while accepts still complete on the other I/O threads. Many servers
// stop at once, a few times over, so that those moments surely overlap.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "context.hpp"
#include "crypto.hpp"
#include "server.hpp"

using namespace cloud;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

Config server_config() {
    Config c;
    // The change listener's database: the test cluster when there is one (it only LISTENs).
    if (const char* url = std::getenv("SELVANE_CLOUD_DB_URL")) c.database_url = url;
    c.jwt_secret = "server-test-secret-0123456789abcdefghij";
    c.listen_port = 0;
    c.db_pool = 2;
    return c;
}

// One running server and clients that keep its backlog full, so that accepts complete back to back.
struct Busy {
    Services services{server_config()};
    Server server{services};
    std::thread runner;
    std::vector<std::thread> clients;
    std::atomic<bool> done{false};
    std::atomic<int> connected{0};

    Busy() {
        auto bound = server.bind();
        EXPECT_TRUE(std::holds_alternative<unsigned short>(bound));
        tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), std::get<unsigned short>(bound));
        runner = std::thread([this] { server.run(); });
        for (int i = 0; i < 3; ++i)
            clients.emplace_back([this, ep] {
                asio::io_context ioc;
                while (!done) {
                    tcp::socket s(ioc);
                    boost::system::error_code ec;
                    s.connect(ep, ec);
                    if (!ec) ++connected;
                }
            });
    }
    ~Busy() {
        runner.join();
        done = true;
        for (auto& c : clients) c.join();
    }
};

TEST(ServerStop, StopsWhileClientsKeepConnecting) {
    ASSERT_TRUE(init_crypto());
    for (int round = 0; round < 6; ++round) {
        std::vector<std::unique_ptr<Busy>> servers;
        for (int i = 0; i < 16; ++i) servers.push_back(std::make_unique<Busy>());
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (auto& s : servers)
            while (s->connected < 50 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (auto& s : servers) EXPECT_GE(s->connected, 50);
        for (auto& s : servers) s->server.stop();
    }
}

}  // namespace
