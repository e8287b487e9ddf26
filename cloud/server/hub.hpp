// The realtime hub: which WebSocket joined which channel with which change
// bindings and presence, and the fan-out of committed changes and presence
// diffs. Thread-safe: the lock guards only the tables; sends happen outside it.
#pragma once

#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "context.hpp"

namespace cloud {

// What the hub needs of a connection: a thread-safe, non-blocking send of one text frame.
class RealtimePeer {
public:
    virtual ~RealtimePeer() = default;
    virtual void send_frame(std::string frame) = 0;
    // Encodes a message in the connection's protocol version.
    virtual std::string encode(const std::string& join_ref, const std::string& ref, const std::string& topic,
                               const std::string& event, const nlohmann::json& payload) const = 0;
};

struct ChangeBinding {
    long long id = 0;
    std::string event = "*", schema, table, filter;  // as the client sent them (echoed back)
    std::string filter_column, filter_op, filter_value;
    std::vector<std::string> filter_list;
};

// Parses "column=op.value" (eq, neq, lt, lte, gt, gte, in); empty text: no filter.
bool parse_binding_filter(ChangeBinding& b);
bool binding_matches(const ChangeBinding& b, const std::string& schema, const std::string& table,
                     const std::string& type, const nlohmann::json& row);

class Hub {
public:
    Hub(Services& s, boost::asio::thread_pool& workers);

    struct Join {
        std::string topic, join_ref;
        Caller caller;
        std::vector<ChangeBinding> bindings;
        bool presence = false;
    };
    // Registers a joined channel (replacing an earlier join of the topic by the same peer) and
    // sends the joiner the members' presence state when presence is on.
    void join(const std::shared_ptr<RealtimePeer>& peer, Join j);
    void leave(RealtimePeer* peer, const std::string& topic);
    void leave_all(RealtimePeer* peer);
    // Replaces the caller (token refresh) of a joined channel.
    bool update_caller(RealtimePeer* peer, const std::string& topic, const Caller& c);
    // The caller of a joined channel, or nothing when the peer has not joined it.
    std::optional<Caller> caller_of(RealtimePeer* peer, const std::string& topic);

    // Presence. Every presence message to or from a peer waits for a fresh membership check of
    // all peers of the channel (on the hub's presence strand, so diffs keep their order): a
    // peer whose account may no longer be on the channel is closed out of it before anything
    // is sent, hears nothing more and is heard by nobody.
    enum class PresenceOutcome { ok, not_joined, not_member, unchecked };
    using PresenceDone = std::function<void(PresenceOutcome)>;
    // Publishes the peer's presence (its meta as the server wrote it) to the members.
    void track(RealtimePeer* peer, const std::string& topic, nlohmann::json meta, PresenceDone done);
    void untrack(RealtimePeer* peer, const std::string& topic, PresenceDone done);

    // A notification payload from the database (any thread); fan-out runs on the hub's own strand.
    void on_change(std::string payload);
    long long next_binding_id() { return ++binding_ids_; }
    size_t subscriptions() const;

private:
    struct Sub {
        std::weak_ptr<RealtimePeer> peer;
        RealtimePeer* raw = nullptr;
        Join j;
        std::string presence_key, presence_ref;
        nlohmann::json meta;
        bool tracked = false;
    };
    using SubList = std::vector<std::shared_ptr<Sub>>;
    void dispatch_change(const std::string& payload);
    // Asks the database which peers of the topic may still be on it, closes the others out
    // (telling each, except `quiet`, and sending their presence's leave to the members) and
    // calls `then` with the members (nothing when the check could not be made) and whether
    // `quiet` was one of the peers closed out.
    void with_members(const std::string& topic, RealtimePeer* quiet,
                      std::function<void(const SubList* members, bool quiet_closed)> then);
    void broadcast_presence(const std::string& topic, const nlohmann::json& joins, const nlohmann::json& leaves,
                            const SubList& to);
    SubList topic_subs(const std::string& topic);
    nlohmann::json presence_state(const std::string& topic, const SubList& members);

    Services& s_;
    boost::asio::strand<boost::asio::thread_pool::executor_type> strand_;
    boost::asio::strand<boost::asio::thread_pool::executor_type> presence_strand_;
    mutable std::mutex m_;
    std::map<std::string, SubList> topics_;
    std::atomic<long long> binding_ids_{0};
    std::atomic<long long> presence_refs_{0};
};

}  // namespace cloud
