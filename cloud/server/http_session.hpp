// One HTTP connection: reads a request (header limit, body limit by path, a
// time-out before each read), hands it to the router on a database worker,
// writes the answer on its strand, and hands WebSocket upgrades to WsSession.
// A body over its route's limit is answered 413 (as soon as its declared
// length shows it), then the rest the client still sends is read and dropped
// for a short while so that the answer is not lost to a connection reset.
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "context.hpp"
#include "hub.hpp"

namespace cloud {

class Registry;

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket&& socket, Services& s, Hub& hub, boost::asio::thread_pool& workers,
                Registry& registry);
    void run();
    void close();

private:
    void do_read();
    void on_header(boost::beast::error_code ec, std::size_t);
    void on_read(boost::beast::error_code ec, std::size_t);
    void write(std::shared_ptr<boost::beast::http::response<boost::beast::http::string_body>> res, bool keep_alive);
    void refuse_body(std::uint64_t limit);
    void drain();
    void shutdown();

    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    Services& s_;
    Hub& hub_;
    boost::asio::thread_pool& workers_;
    Registry& registry_;
    std::string peer_;
    std::array<char, 16 * 1024> discard_{};
};

}  // namespace cloud
