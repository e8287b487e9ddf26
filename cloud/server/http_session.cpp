#include "http_session.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>

#include "registry.hpp"
#include "router.hpp"
#include "ws_session.hpp"

namespace cloud {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {
constexpr auto kReadTimeout = std::chrono::seconds(30);
constexpr std::uint64_t kStorageBodyLimit = 200ull * 1024 * 1024;  // above the bucket's 150 MiB file limit
constexpr std::uint64_t kBodyLimit = 32ull * 1024 * 1024;
}  // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket&& socket, Services& s, Hub& hub,
                         boost::asio::thread_pool& workers, Registry& registry)
    : stream_(std::move(socket)), s_(s), hub_(hub), workers_(workers), registry_(registry) {
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) peer_ = ep.address().to_string();
}

void HttpSession::run() {
    boost::asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::do_read, shared_from_this()));
}

void HttpSession::close() {
    boost::asio::post(stream_.get_executor(), [self = shared_from_this()] {
        beast::error_code ec;
        self->stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        self->stream_.close();
    });
}

void HttpSession::do_read() {
    if (s_.draining) return shutdown();
    parser_.emplace();
    parser_->header_limit(32 * 1024);
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(kReadTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&HttpSession::on_header, shared_from_this()));
}

void HttpSession::on_header(beast::error_code ec, std::size_t) {
    if (ec) return shutdown();
    auto target = parser_->get().target();
    if (target.substr(0, 12) == "/storage/v1/") parser_->body_limit(kStorageBodyLimit);
    stream_.expires_after(std::chrono::seconds(300));  // large uploads get longer for their body
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::on_read, shared_from_this()));
}

void HttpSession::on_read(beast::error_code ec, std::size_t) {
    if (ec == http::error::body_limit) {
        auto res = std::make_shared<http::response<http::string_body>>(http::status::payload_too_large, 11);
        res->set(http::field::content_type, "application/json");
        res->body() = R"({"message":"The request body is too large."})";
        res->prepare_payload();
        return write(res, false);
    }
    if (ec) return shutdown();
    auto req = parser_->release();
    if (beast::websocket::is_upgrade(req)) {
        std::string target(req.target());
        if (target.rfind("/realtime/v1/websocket", 0) != 0) return shutdown();
        stream_.expires_never();
        auto ws = std::make_shared<WsSession>(std::move(stream_), s_, hub_, workers_);
        registry_.add(ws, [](std::shared_ptr<void> p) { std::static_pointer_cast<WsSession>(p)->close(); });
        ws->run(std::move(req));
        return;
    }
    Request r;
    r.method = std::string(req.method_string());
    r.raw_path = std::string(req.target());
    auto q = r.raw_path.find('?');
    r.path = url_decode(std::string_view(r.raw_path).substr(0, q), false);
    if (q != std::string::npos) r.query = parse_query(std::string_view(r.raw_path).substr(q + 1));
    for (auto& f : req) r.headers[lower(std::string(f.name_string()))] = std::string(f.value());
    r.body = std::move(req.body());
    r.peer = peer_;
    bool keep = req.keep_alive();
    unsigned version = req.version();
    auto self = shared_from_this();
    boost::asio::post(workers_, [self, r = std::move(r), keep, version]() mutable {
        Response out = route(r, self->s_);
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(out.status), version);
        res->set(http::field::server, "selvane-cloud");
        bool has_type = false;
        for (auto& [k, v] : out.headers) {
            res->insert(k, v);
            has_type = has_type || lower(k) == "content-type";
        }
        if (!has_type && !out.body.empty()) res->set(http::field::content_type, "application/octet-stream");
        bool head = r.method == "HEAD";
        res->body() = std::move(out.body);
        res->keep_alive(keep);
        res->prepare_payload();
        if (head) res->body().clear();
        boost::asio::post(self->stream_.get_executor(), [self, res, keep] { self->write(res, keep); });
    });
}

void HttpSession::write(std::shared_ptr<http::response<http::string_body>> res, bool keep_alive) {
    stream_.expires_after(kReadTimeout);
    http::async_write(stream_, *res, [self = shared_from_this(), res, keep_alive](beast::error_code ec, std::size_t) {
        if (ec || !keep_alive) return self->shutdown();
        self->do_read();
    });
}

void HttpSession::shutdown() {
    beast::error_code ec;
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
}

}  // namespace cloud
