/*
 * Runs the network side of the service: bind() opens the port, then run() accepts connections on
 * the I/O threads while a separate thread feeds database notifications to the hub. Each accepted
 * socket becomes a session that shares the hub, the workers and the registry. stop() may come from
 * a signal or another thread; it posts its work to the acceptor's strand, and run() returns once
 * the loop has ended and the threads are joined.
 */
#include "server.hpp"

#include <sys/select.h>

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>

#include "http_session.hpp"

namespace cloud {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Server::Server(Services& s)
    : s_(s), workers_(s.cfg.db_pool), hub_(s, workers_), ioc_(static_cast<int>(s.cfg.io_threads)),
      acceptor_(asio::make_strand(ioc_)) {
    s_.hub = &hub_;
}

Server::~Server() {
    stop();
    if (listener_.joinable()) listener_.join();
}

// Each step runs only if the one before succeeded, so the error text names the first failure. The
// port is read back from the socket because a configured port 0 lets the system choose one.
std::variant<unsigned short, std::string> Server::bind() {
    boost::system::error_code ec;
    auto addr = asio::ip::make_address(s_.cfg.listen_host, ec);
    if (ec) return "The listen address " + s_.cfg.listen_host + " is not valid.";
    tcp::endpoint ep(addr, s_.cfg.listen_port);
    acceptor_.open(ep.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(ep, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return "Could not listen on " + s_.cfg.listen_host + ":" + std::to_string(s_.cfg.listen_port) + ": " + ec.message();
    return acceptor_.local_endpoint().port();
}

// The acceptor lives on a strand of its own: an accept completes (and the next one starts) on one
// I/O thread while stop() closes the acceptor, and the two must take turns.
void Server::do_accept() {
    // Each socket gets its own strand, so the handlers of one connection do not overlap across I/O
    // threads.
    acceptor_.async_accept(asio::make_strand(ioc_), [this](boost::system::error_code ec, tcp::socket socket) {
        if (ec) {
            // A closed acceptor ends the chain of accepts; after another error the next accept is
            // still started.
            if (!acceptor_.is_open()) return;
        } else {
            auto session = std::make_shared<HttpSession>(std::move(socket), s_, hub_, workers_, registry_);
            registry_.add(session, [](std::shared_ptr<void> p) { std::static_pointer_cast<HttpSession>(p)->close(); });
            session->run();
        }
        do_accept();
    });
}

// A dedicated connection LISTENs for change notifications and hands them to the hub in commit order.
void Server::listen_changes() {
    int backoff_ms = 200;
    while (!stopping_) {
        auto opened = PgConn::open(s_.cfg.database_url);
        if (auto* msg = std::get_if<std::string>(&opened)) {
            std::fprintf(stderr, "[realtime] change listener cannot connect: %s\n", msg->c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(backoff_ms));
            // Failed connections wait 200, 400, 800, 1600, 3200 and then 5000 ms; a successful
            // LISTEN resets the wait.
            backoff_ms = std::min(backoff_ms * 2, 5000);
            continue;
        }
        auto& conn = *std::get<0>(opened);
        if (std::holds_alternative<PgError>(conn.exec_simple("LISTEN selvane_realtime"))) continue;
        backoff_ms = 200;
        while (!stopping_ && conn.healthy()) {
            int fd = PQsocket(conn.raw());
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            // Waking every 200 ms lets the loop notice `stopping_` even when no notification
            // arrives.
            timeval tv{0, 200000};
            if (select(fd + 1, &set, nullptr, nullptr, &tv) < 0) break;
            if (!PQconsumeInput(conn.raw())) break;
            // One read can bring several notifications, so the queue is emptied before waiting
            // again.
            while (PGnotify* n = PQnotifies(conn.raw())) {
                hub_.on_change(n->extra);
                PQfreemem(n);
            }
        }
        if (!stopping_) std::fprintf(stderr, "[realtime] change listener lost its connection; reconnecting\n");
    }
}

void Server::run() {
    do_accept();
    listener_ = std::thread([this] { listen_changes(); });
    asio::signal_set signals(ioc_, SIGINT, SIGTERM);
    signals.async_wait([this](boost::system::error_code, int) { stop(); });
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread also runs the loop: four I/O threads mean three new
    // ones.
    for (size_t i = 1; i < s_.cfg.io_threads; ++i) threads.emplace_back([this] { ioc_.run(); });
    ioc_.run();
    for (auto& t : threads) t.join();
    stopping_ = true;
    // The listener ends before the workers are joined, so no further change reaches the hub from
    // it.
    if (listener_.joinable()) listener_.join();
    workers_.join();
}

void Server::stop() {
    // The first call wins; repeated calls, such as the one from the destructor, return at once.
    if (s_.draining.exchange(true)) return;
    std::fprintf(stderr, "[cloud] shutting down\n");
    // Phase 1: no new connections; ask open ones to close; requests in flight finish.
    asio::post(acceptor_.get_executor(), [this] {
        boost::system::error_code ec;
        acceptor_.close(ec);
        registry_.close_all();
        // Phase 2: after a short grace period, stop the event loop whatever is still open.
        auto timer = std::make_shared<asio::steady_timer>(ioc_, std::chrono::milliseconds(1500));
        // The handler holds the timer itself, which keeps it alive until it fires.
        timer->async_wait([this, timer](boost::system::error_code) {
            stopping_ = true;
            ioc_.stop();
        });
    });
}

}  // namespace cloud
