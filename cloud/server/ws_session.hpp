// One realtime WebSocket connection speaking the channel protocol of the cloud
// client (versions 1.0.0 and 2.0.0 of its text framing): joins with change
// bindings and presence, heartbeats, token updates, presence track/untrack.
// All state lives on the connection's strand; the write queue is capped.
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>

#include "context.hpp"
#include "hub.hpp"

namespace cloud {

class WsSession : public RealtimePeer, public std::enable_shared_from_this<WsSession> {
public:
    WsSession(boost::beast::tcp_stream&& stream, Services& s, Hub& hub, boost::asio::thread_pool& workers);
    ~WsSession() override;
    void run(boost::beast::http::request<boost::beast::http::string_body> req);
    void send_frame(std::string frame) override;
    std::string encode(const std::string& join_ref, const std::string& ref, const std::string& topic,
                       const std::string& event, const nlohmann::json& payload) const override;
    // Closes the connection (server shutdown); safe from any thread.
    void close();

private:
    void on_accept(boost::beast::error_code ec);
    void do_read();
    void on_read(boost::beast::error_code ec, std::size_t);
    void handle(const std::string& text);
    void reply(const std::string& join_ref, const std::string& ref, const std::string& topic, const std::string& status,
               const nlohmann::json& response);
    void on_join(const std::string& join_ref, const std::string& ref, const std::string& topic,
                 const nlohmann::json& payload);
    void on_track(const std::string& join_ref, const std::string& ref, const std::string& topic, nlohmann::json meta);
    // Answers a presence track or untrack (any thread).
    void presence_reply(const std::string& join_ref, const std::string& ref, const std::string& topic,
                        Hub::PresenceOutcome outcome);
    void do_write();
    void fail_close();

    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::flat_buffer buffer_;
    Services& s_;
    Hub& hub_;
    boost::asio::thread_pool& workers_;
    std::deque<std::string> queue_;
    bool v2_ = true;
    bool closing_ = false;
    std::string socket_key_;
    static constexpr size_t kMaxQueue = 4096;
};

}  // namespace cloud
