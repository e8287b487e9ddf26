/*
 * Carries one WebSocket connection of the realtime channel protocol from the HTTP upgrade to its
 * end. `run` checks the key and accepts, then a loop of one read at a time hands each text message
 * to `handle`. Token checks are made on the spot, while database queries go to the worker pool.
 * The joins and token updates they decide are dispatched back to the connection's executor, which
 * also guards `queue_` and `closing_`. Every outgoing frame passes through `send_frame` into a
 * queue that `do_write` empties one frame at a time. Each pending handler holds a shared pointer,
 * so the session outlives its own callbacks.
 */
#include "ws_session.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include "api_common.hpp"
#include "phoenix.hpp"

namespace cloud {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using nlohmann::json;

WsSession::WsSession(beast::tcp_stream&& stream, Services& s, Hub& hub, boost::asio::thread_pool& workers)
    : ws_(std::move(stream)), s_(s), hub_(hub), workers_(workers) {}

// Covers a session that ends without passing through `on_read`'s error branch or a close, such as
// one whose upgrade was refused. The raw pointer is used because `shared_from_this` no longer
// works in a destructor.
WsSession::~WsSession() { hub_.leave_all(this); }

// The session must already be owned by a `shared_ptr`, since both the refusal and the accept call
// `shared_from_this`. `v2_` and `socket_key_` are written here, before any other handler exists,
// and are only read afterwards; that is why `encode` can run on a worker thread without a lock.
void WsSession::run(beast::http::request<beast::http::string_body> req) {
    std::string target(req.target());
    auto q = target.find('?');
    // The view points into `target`, so that string has to stay alive during the call. For
    // "/socket?vsn=1.0.0" the mark is at index 7 and the parser gets "vsn=1.0.0".
    auto params = parse_query(q == std::string::npos ? "" : std::string_view(target).substr(q + 1));
    for (auto& [k, v] : params) {
        if (k == "apikey") socket_key_ = v;
        // Only the exact text "1.0.0" selects the older framing; a missing `vsn` leaves the
        // default, true.
        if (k == "vsn") v2_ = v != "1.0.0";
    }
    // The WebSocket layer has timeouts of its own, and the timer of the TCP stream below would
    // interfere with them.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // The limit is 1,048,576 bytes; a longer message fails the read and so ends the session in
    // `on_read`.
    ws_.read_message_max(1 << 20);
    // Only the validity of the key counts here, not its role. The result is not kept: `on_join`
    // checks the key again when a join brings no token, so a key that has expired since then is
    // refused there.
    if (!caller_from_token(socket_key_, s_.cfg)) {
        // Refuse the upgrade: no valid key.
        auto self = shared_from_this();
        // The response is shared with the completion handler because `async_write` reads it after
        // this method has returned.
        auto res = std::make_shared<beast::http::response<beast::http::string_body>>(beast::http::status::unauthorized,
                                                                                   req.version());
        res->set(beast::http::field::content_type, "application/json");
        res->body() = R"({"message":"No valid API key found in request"})";
        res->prepare_payload();
        beast::http::async_write(beast::get_lowest_layer(ws_), *res, [self, res](beast::error_code, std::size_t) {
            beast::error_code ec;
            beast::get_lowest_layer(self->ws_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        });
        return;
    }
    ws_.async_accept(req, beast::bind_front_handler(&WsSession::on_accept, shared_from_this()));
}

void WsSession::on_accept(beast::error_code ec) {
    if (ec) return;
    do_read();
}

// Called once after the accept and then only from the end of `on_read`, so two reads never
// overlap.
void WsSession::do_read() {
    ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::on_read, shared_from_this()));
}

void WsSession::on_read(beast::error_code ec, std::size_t) {
    if (ec) {
        closing_ = true;  // the connection is gone: nothing more is queued for it
        hub_.leave_all(this);
        return;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    // The buffer is emptied before the next read, which would otherwise append its message to this
    // one. Binary messages are consumed too but otherwise ignored.
    buffer_.consume(buffer_.size());
    if (ws_.got_text()) {
        // A message that makes `handle` throw, for instance through a JSON type error, is logged
        // and gets no reply; the connection goes on reading.
        try {
            handle(text);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[realtime] bad message: %s\n", e.what());
        }
    }
    // `handle` can end the session itself: a reply that finds the queue full runs `fail_close`.
    if (!closing_) do_read();
}

std::string WsSession::encode(const std::string& join_ref, const std::string& ref, const std::string& topic,
                              const std::string& event, const json& payload) const {
    return encode_phoenix(v2_, PhoenixMessage{join_ref, ref, topic, event, payload});
}

void WsSession::reply(const std::string& join_ref, const std::string& ref, const std::string& topic,
                      const std::string& status, const json& response) {
    send_frame(encode(join_ref, ref, topic, "phx_reply", json{{"status", status}, {"response", response}}));
}

void WsSession::handle(const std::string& text) {
    auto msg = decode_phoenix(text);
    if (!msg) return;
    // These references point into `msg`, which dies when this method returns. The lambdas below
    // therefore capture the strings by copy.
    const std::string &join_ref = msg->join_ref, &ref = msg->ref, &topic = msg->topic, &event = msg->event;
    const json& payload = msg->payload;
    // Both parts must match; a heartbeat on another topic falls through to "unknown event". It
    // belongs to no channel, hence the empty `join_ref`.
    if (topic == "phoenix" && event == "heartbeat") return reply("", ref, topic, "ok", json::object());
    if (event == "phx_join") return on_join(join_ref, ref, topic, payload);
    if (event == "phx_leave") {
        hub_.leave(this, topic);
        reply(join_ref, ref, topic, "ok", json::object());
        send_frame(encode(join_ref, "", topic, "phx_close", json::object()));
        return;
    }
    if (event == "access_token") {
        auto c = caller_from_token(text_member(payload, "access_token"), s_.cfg);
        // A token of another account or an invalid one ends the channel, like an expired one.
        bool ok = c && c->role == "authenticated";
        if (ok) {
            auto self = shared_from_this();
            // The query blocks, so it runs on a worker. `may` starts false and stays so when no
            // connection can be had or the query fails, which closes the channel just like a
            // refusal. A successful update gets no reply.
            boost::asio::post(workers_, [self, c = *c, topic, join_ref, ref]() {
                bool may = false;
                auto lease = self->s_.pool.acquire();
                if (auto* l = std::get_if<PgPool::Lease>(&lease)) {
                    auto r = (*l)->exec("SELECT realtime.can_join($1, $2::jsonb)", {topic, c.claims_json});
                    // "t" is how PostgreSQL writes true in its text format.
                    if (auto* rows = std::get_if<PgRows>(&r)) may = rows->rows() == 1 && rows->get(0, 0) == "t";
                }
                boost::asio::dispatch(self->ws_.get_executor(), [self, c, topic, join_ref, ref, may] {
                    if (may && self->hub_.update_caller(self.get(), topic, c)) return;
                    self->hub_.leave(self.get(), topic);
                    self->send_frame(self->encode(join_ref, "", topic, "system",
                                                  json{{"status", "error"}, {"extension", "system"},
                                                       {"message", "Invalid token: the channel was closed."}}));
                    self->send_frame(self->encode(join_ref, "", topic, "phx_close", json::object()));
                });
            });
        } else {
            // `c.err()` is read only when the token was invalid. A valid token with another role
            // gives "Invalid token: not signed in".
            hub_.leave(this, topic);
            send_frame(encode(join_ref, "", topic, "system",
                              json{{"status", "error"}, {"extension", "system"},
                                   {"message", "Invalid token: " + (c ? std::string("not signed in") : c.err())}}));
            send_frame(encode(join_ref, "", topic, "phx_close", json::object()));
        }
        return;
    }
    if (event == "presence") {
        std::string what = text_member(payload, "event");
        if (what == "track") return on_track(join_ref, ref, topic, payload.contains("payload") ? payload["payload"] : json::object());
        if (what == "untrack") {
            auto self = shared_from_this();
            // The hub reports the outcome through the callback. `presence_reply` may run on
            // whichever thread that is, because `send_frame` moves to the connection's executor by
            // itself.
            return hub_.untrack(this, topic, [self, join_ref, ref, topic](Hub::PresenceOutcome o) {
                self->presence_reply(join_ref, ref, topic, o);
            });
        }
        return reply(join_ref, ref, topic, "error", json{{"reason", "unknown presence event"}});
    }
    if (event == "broadcast") return reply(join_ref, ref, topic, "error", json{{"reason", "broadcast is not supported"}});
    reply(join_ref, ref, topic, "error", json{{"reason", "unknown event"}});
}

// A presence track: its `userId` and `name` are the server's record of the sender's account
// (never what the sender wrote); the hub checks membership before anyone hears of it.
void WsSession::on_track(const std::string& join_ref, const std::string& ref, const std::string& topic, json meta) {
    // The caller is looked up before the work is posted, so a topic that was not joined costs no
    // query.
    auto caller = hub_.caller_of(this, topic);
    if (!caller) return presence_reply(join_ref, ref, topic, Hub::PresenceOutcome::not_joined);
    auto self = shared_from_this();
    boost::asio::post(workers_, [self, c = *caller, topic, join_ref, ref, meta = std::move(meta)]() mutable {
        std::string name = "Someone";
        auto lease = self->s_.pool.acquire();
        if (auto* l = std::get_if<PgPool::Lease>(&lease)) {
            // A profile name of only spaces is trimmed to an empty string and becomes NULL, so the
            // e-mail is tried next. The left join keeps accounts without a profile. If the
            // connection, the query or the account is missing, `name` stays "Someone".
            auto r = (*l)->exec(
                "SELECT coalesce(nullif(btrim(p.name), ''), nullif(btrim(u.email), ''), 'Someone') FROM auth.users u "
                "LEFT JOIN public.profiles p ON p.id = u.id WHERE u.id::text = $1",
                {c.user_id});
            if (auto* rows = std::get_if<PgRows>(&r); rows && rows->rows() == 1 && !rows->null(0, 0)) name = rows->get(0, 0);
        }
        // Setting a string key on an array or a number would throw, and on a worker the `try` in
        // `on_read` does not catch it.
        if (!meta.is_object()) meta = json::object();
        meta["userId"] = c.user_id;
        meta["name"] = name;
        self->hub_.track(self.get(), topic, std::move(meta), [self, join_ref, ref, topic](Hub::PresenceOutcome o) {
            self->presence_reply(join_ref, ref, topic, o);
        });
    });
}

void WsSession::presence_reply(const std::string& join_ref, const std::string& ref, const std::string& topic,
                               Hub::PresenceOutcome outcome) {
    switch (outcome) {
        case Hub::PresenceOutcome::ok:
            return reply(join_ref, ref, topic, "ok", json::object());
        case Hub::PresenceOutcome::not_joined:
            return reply(join_ref, ref, topic, "error", json{{"reason", "presence is not enabled on this channel"}});
        case Hub::PresenceOutcome::unchecked:
            return reply(join_ref, ref, topic, "error",
                         json{{"reason", "The program membership could not be checked just now; try again."}});
        // Only this outcome also sends `phx_close`, after the error that explains it. `unchecked`
        // sends no close, so the client can try again on the same channel.
        case Hub::PresenceOutcome::not_member:
            reply(join_ref, ref, topic, "error", json{{"reason", "You are no longer a member of this program."}});
            send_frame(encode(join_ref, "", topic, "phx_close", json::object()));
            return;
    }
}

void WsSession::on_join(const std::string& join_ref, const std::string& ref, const std::string& topic,
                        const json& payload) {
    auto asked = parse_join(payload);
    if (!asked) return reply(join_ref, ref, topic, "error", json{{"reason", asked.err()}});
    // A token in the join takes precedence over the key given at connection time.
    auto c = caller_from_token(asked->access_token.empty() ? socket_key_ : asked->access_token, s_.cfg);
    if (!c) return reply(join_ref, ref, topic, "error", json{{"reason", c.err()}});
    if (c->role != "authenticated")
        return reply(join_ref, ref, topic, "error", json{{"reason", "Unauthorized: sign in to join this channel"}});
    Hub::Join j;
    j.topic = topic;
    j.join_ref = join_ref;
    j.caller = *c;
    j.presence = asked->presence;
    json answer = json::array();
    for (auto& b : asked->bindings) {
        // The id goes into both the binding and the echo, which lets the client match later
        // changes to what it asked for. The echo must be built before `b` is moved away below.
        b.id = hub_.next_binding_id();
        json echo{{"id", b.id}, {"event", b.event}, {"schema", b.schema}, {"table", b.table}};
        if (!b.filter.empty()) echo["filter"] = b.filter;
        answer.push_back(echo);
        j.bindings.push_back(std::move(b));
    }
    auto self = shared_from_this();
    boost::asio::post(workers_, [self, j = std::move(j), answer, join_ref, ref, topic]() mutable {
        std::string refusal;
        auto lease = self->s_.pool.acquire();
        if (auto* msg = std::get_if<std::string>(&lease)) {
            refusal = *msg;
        } else {
            // The topic and the caller's claims go to the database, which decides on the join. The
            // lease is given up when this worker task ends.
            auto r = std::get<PgPool::Lease>(lease)->exec("SELECT realtime.can_join($1, $2::jsonb)", {topic, j.caller.claims_json});
            if (auto* e = std::get_if<PgError>(&r))
                refusal = e->message;
            else if (std::get<PgRows>(r).get(0, 0) != "t")
                refusal = "Unauthorized: you may not join this channel";
        }
        boost::asio::dispatch(self->ws_.get_executor(), [self, j = std::move(j), answer, join_ref, ref, topic, refusal]() mutable {
            if (self->closing_) return;  // closed meanwhile: it has left every channel and must not join again
            if (!refusal.empty()) return self->reply(join_ref, ref, topic, "error", json{{"reason", refusal}});
            // The answer is queued before the hub knows the channel, so the client learns its
            // binding ids before any change frame arrives.
            self->reply(join_ref, ref, topic, "ok", json{{"postgres_changes", answer}});
            self->hub_.join(self, std::move(j));
        });
    });
}

// Can be called from any thread. On the connection's executor the body may run at once, otherwise
// it is queued there. Frames that arrive after closing began are dropped silently.
void WsSession::send_frame(std::string frame) {
    boost::asio::dispatch(ws_.get_executor(), [self = shared_from_this(), f = std::move(frame)]() mutable {
        if (self->closing_) return;
        // The count includes the frame being written: with 4096 entries, 4095 are waiting, and the
        // next frame closes the connection instead of being queued.
        if (self->queue_.size() >= kMaxQueue) {
            std::fprintf(stderr, "[realtime] a client fell too far behind; closing its connection\n");
            return self->fail_close();
        }
        self->queue_.push_back(std::move(f));
        // A size of 1 means the queue was empty and no write is running. With more entries the
        // completion handler of the current write goes on to this frame; a second write here would
        // overlap the first.
        if (self->queue_.size() == 1) self->do_write();
    });
}

// While the queue is not empty its front is the frame being written: Beast, and the socket from
// whichever I/O thread runs the reactor, read it until the write completes, so only the completion
// handler takes it off. A connection that stops writing has an empty queue.
void WsSession::do_write() {
    ws_.text(true);
    // Appending to a deque does not move its elements, so the buffer stays valid while
    // `send_frame` adds more frames.
    ws_.async_write(boost::asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->queue_.pop_front();
        // After a close by `fail_close` or `close` the rest is discarded and no new write starts.
        // If the write itself failed first, `fail_close` still has to do the leaving and closing.
        if (ec || self->closing_) {
            self->queue_.clear();
            if (ec) self->fail_close();
            return;
        }
        if (!self->queue_.empty()) self->do_write();
    });
}

// Drops the connection without a close frame (it fell too far behind, or a write failed): it leaves
// its channels, the frames not yet begun are dropped and the socket closes, which ends the write
// and the read pending on it. Once only.
void WsSession::fail_close() {
    // Must run on the connection's executor, as both callers do; unlike `close`, it does not
    // dispatch.
    if (closing_) return;
    closing_ = true;
    hub_.leave_all(this);
    // The front frame stays because the pending write still reads it: of 5 queued frames, 4 go.
    if (queue_.size() > 1) queue_.erase(queue_.begin() + 1, queue_.end());
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
}

void WsSession::close() {
    boost::asio::dispatch(ws_.get_executor(), [self = shared_from_this()] {
        if (self->closing_) return;
        // Set before `async_close`, so that `send_frame` cannot start a write beside the close
        // frame.
        self->closing_ = true;
        self->hub_.leave_all(self.get());
        if (!self->queue_.empty()) {  // a write is in flight: a close frame may not overlap it
            beast::error_code ec;
            beast::get_lowest_layer(self->ws_).socket().close(ec);
            return;
        }
        self->ws_.async_close(websocket::close_code::going_away, [self](beast::error_code) {});
    });
}

}  // namespace cloud
