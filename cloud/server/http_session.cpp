/*
 * Serves one client connection: reads a request header, sets the body limit for its path, reads
 * the body, and has a worker thread compute the answer. Socket work stays on the stream's
 * executor, and the next read starts only after the previous answer is written, so requests on a
 * connection are answered in order. A WebSocket upgrade hands the socket to another session
 * instead. Each pending operation holds a shared pointer to the session, which keeps it alive.
 */
#include "http_session.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "registry.hpp"
#include "router.hpp"
#include "ws_session.hpp"

namespace cloud {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {
// Also the limit for writing an answer.
constexpr auto kReadTimeout = std::chrono::seconds(30);
constexpr auto kBodyTimeout = std::chrono::seconds(300);  // large uploads get longer for their body
constexpr auto kLingerTime = std::chrono::seconds(10);
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kStorageBodyLimit = 200 * kMiB;  // above the bucket's 150 MiB file limit, and a form
constexpr std::uint64_t kBodyLimit = 32 * kMiB;

std::shared_ptr<http::response<http::string_body>> to_http(Response out, unsigned version, bool keep_alive, bool head) {
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(out.status), version);
    res->set(http::field::server, "selvane-cloud");
    bool has_type = false;
    for (auto& [k, v] : out.headers) {
        // insert keeps repeated header names as separate fields, where set would replace the
        // earlier one.
        res->insert(k, v);
        has_type = has_type || lower(k) == "content-type";
    }
    if (!has_type && !out.body.empty()) res->set(http::field::content_type, "application/octet-stream");
    res->body() = std::move(out.body);
    res->keep_alive(keep_alive);
    // Fills in Content-Length from the body, so it must run before a HEAD answer's body is
    // cleared; the client then still sees the length a GET would have.
    res->prepare_payload();
    if (head) res->body().clear();
    return res;
}

std::uint64_t body_limit_for(std::string_view target) {
    // The prefix is 12 characters long and is compared with the undecoded target. A shorter target
    // simply doesn't match and gets 32 MiB.
    return target.substr(0, 12) == "/storage/v1/" ? kStorageBodyLimit : kBodyLimit;
}
}  // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket&& socket, Services& s, Hub& hub,
                         boost::asio::thread_pool& workers, Registry& registry)
    : stream_(std::move(socket)), s_(s), hub_(hub), workers_(workers), registry_(registry) {
    beast::error_code ec;
    // The error code form doesn't throw if the client has already gone; peer_ then stays empty.
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) peer_ = ep.address().to_string();
}

void HttpSession::run() {
    // shared_from_this needs an owning shared pointer, so the session must be created as one, and
    // reading can't start in the constructor.
    boost::asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::do_read, shared_from_this()));
}

void HttpSession::close() {
    // Posted to the stream's executor so that a call from another thread doesn't touch the socket
    // while a handler is using it.
    boost::asio::post(stream_.get_executor(), [self = shared_from_this()] {
        beast::error_code ec;
        self->stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        self->stream_.close();
    });
}

void HttpSession::do_read() {
    // Checked before every request, so a kept-alive connection ends after its current answer once
    // draining begins.
    if (s_.draining) return shutdown();
    // A parser handles a single message, so each request gets a new one. buffer_ is kept, as it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(32 * 1024);
    // The parser compares a declared length with its body limit while it reads
    // the header, before the route is known: the limit is set per route in
    // on_header instead. (Not boost::none: this Beast compares a length with an
    // empty limit as larger.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(kReadTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&HttpSession::on_header, shared_from_this()));
}

void HttpSession::on_header(beast::error_code ec, std::size_t) {
    if (ec) return shutdown();
    std::uint64_t limit = body_limit_for(parser_->get().target());
    // A declared length is checked here; a chunked body is counted by the parser as it arrives.
    if (auto length = parser_->content_length(); length && *length > limit) return refuse_body(limit);
    // From here the parser itself enforces the route's limit, and a chunked body that exceeds it
    // reaches on_read as body_limit.
    parser_->body_limit(limit);
    stream_.expires_after(kBodyTimeout);
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::on_read, shared_from_this()));
}

void HttpSession::on_read(beast::error_code ec, std::size_t) {
    // The parser still holds the header, so the same limit can be worked out again for the
    // message.
    if (ec == http::error::body_limit) return refuse_body(body_limit_for(parser_->get().target()));
    if (ec) return shutdown();
    auto req = parser_->release();
    if (beast::websocket::is_upgrade(req)) {
        std::string target(req.target());
        if (target.rfind("/realtime/v1/websocket", 0) != 0) return shutdown();
        // The deadline set for the body would otherwise travel with the stream and cut off the
        // WebSocket.
        stream_.expires_never();
        // The stream is moved out, so this session must not use it again and returns without
        // starting another read.
        auto ws = std::make_shared<WsSession>(std::move(stream_), s_, hub_, workers_);
        registry_.add(ws, [](std::shared_ptr<void> p) { std::static_pointer_cast<WsSession>(p)->close(); });
        ws->run(std::move(req));
        return;
    }
    Request r;
    r.method = std::string(req.method_string());
    r.raw_path = std::string(req.target());
    // Split before decoding, so an encoded question mark stays part of the path. "/a?x=1" gives
    // path "/a" and query text "x=1"; without a question mark the whole target is the path.
    auto q = r.raw_path.find('?');
    r.path = url_decode(std::string_view(r.raw_path).substr(0, q), false);
    if (q != std::string::npos) r.query = parse_query(std::string_view(r.raw_path).substr(q + 1));
    // Names are stored in lower case for lookup. When a header is repeated, the last value
    // remains.
    for (auto& f : req) r.headers[lower(std::string(f.name_string()))] = std::string(f.value());
    r.body = std::move(req.body());
    r.peer = peer_;
    bool keep = req.keep_alive();
    unsigned version = req.version();
    auto self = shared_from_this();
    // Handlers may block, so route runs on the worker pool and the I/O threads stay free. The
    // result is posted back because the stream belongs to its own executor.
    boost::asio::post(workers_, [self, r = std::move(r), keep, version]() mutable {
        auto res = to_http(route(r, self->s_), version, keep, r.method == "HEAD");
        boost::asio::post(self->stream_.get_executor(), [self, res, keep] { self->write(res, keep); });
    });
}

void HttpSession::write(std::shared_ptr<http::response<http::string_body>> res, bool keep_alive) {
    // Starts a new deadline, since the time spent in route may have used up the one set for the
    // body.
    stream_.expires_after(kReadTimeout);
    // The write refers to the response without copying it, so the lambda captures res to keep it
    // alive until completion.
    http::async_write(stream_, *res, [self = shared_from_this(), res, keep_alive](beast::error_code ec, std::size_t) {
        if (ec || !keep_alive) return self->shutdown();
        self->do_read();
    });
}

// Reached from on_header for a declared length and from on_read for a chunked body. The connection
// can't be reused because the rest of the body is still unread, hence keep_alive false.
void HttpSession::refuse_body(std::uint64_t limit) {
    auto& head = parser_->get();
    std::string message =
        "The request body is larger than the " + std::to_string(limit / kMiB) + " MiB this server accepts.";
    // Both error shapes the client reads: storage's {statusCode, error, message} and REST's {code, message}.
    Response out = Response::json(413, nlohmann::json{{"statusCode", "413"},
                                                      {"error", "Payload too large"},
                                                      {"code", "PGRST413"},
                                                      {"message", message}});
    Request req;
    req.headers["origin"] = std::string(head[http::field::origin]);
    add_cors(req, s_.cfg, out);  // so that a page can read why
    auto res = to_http(std::move(out), head.version(), false, false);
    stream_.expires_after(kReadTimeout);
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
        if (ec) return self->shutdown();
        // No more answers on this connection; what the client still sends is dropped.
        beast::error_code ignored;
        // Just the sending side is closed. Closing fully with unread input can reset the
        // connection and lose the answer before the client has read it.
        self->stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        self->buffer_.clear();
        // Set once and not renewed in drain, so the whole wait is at most 10 seconds however much
        // the client sends.
        self->stream_.expires_after(kLingerTime);
        self->drain();
    });
}

void HttpSession::drain() {
    auto self = shared_from_this();
    // Each read overwrites discard_. The loop ends at the client's end of stream, an error or the
    // deadline.
    stream_.async_read_some(boost::asio::buffer(discard_), [self](beast::error_code ec, std::size_t) {
        if (ec) return self->stream_.close();
        self->drain();
    });
}

void HttpSession::shutdown() {
    beast::error_code ec;
    // Tells the client that nothing more follows. No new operation is started, so the socket
    // closes when the last shared pointer to the session goes. An error is ignored because the
    // peer may have left already.
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
}

}  // namespace cloud
