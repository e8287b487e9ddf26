// The running service: the listener, the I/O threads, the database workers,
// the realtime hub and the change listener. Shutdown in two phases: stop
// accepting and close connections, then stop the threads once work drained.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "context.hpp"
#include "hub.hpp"
#include "registry.hpp"

namespace cloud {

class Server {
public:
    explicit Server(Services& s);
    ~Server();
    // Binds the listening socket; answers the bound port or an error text.
    std::variant<unsigned short, std::string> bind();
    // Runs until SIGINT/SIGTERM or stop().
    void run();
    void stop();

private:
    void do_accept();
    void listen_changes();

    Services& s_;
    boost::asio::thread_pool workers_;
    Hub hub_;
    // After the hub: the handlers still queued when the loop stops are destroyed with the
    // io_context, and the sessions they hold leave the hub as they go.
    boost::asio::io_context ioc_;
    Registry registry_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::thread listener_;
    std::atomic<bool> stopping_{false};
};

}  // namespace cloud
