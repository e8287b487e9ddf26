/*
 * Keeps which peers joined which topics and fans two kinds of message out to them. A database
 * change goes from on_change over strand_ to dispatch_change, which matches bindings, asks the
 * database who may read the row and then sends. Presence goes through with_members on
 * presence_strand_, which first removes peers the database no longer admits and then runs the
 * caller's step with those that remain. m_ is released before queries and sends, so presence steps
 * look their subscriptions up again afterwards.
 */
#include "hub.hpp"

#include <boost/asio/post.hpp>

#include <algorithm>

#include "api_common.hpp"
#include "crypto.hpp"

namespace cloud {

using nlohmann::json;

// Cuts at the first '=' and then at the first '.', so the value may hold either: "price=gte.1.5"
// gives price, gte and 1.5. On false the filter fields may be partly filled, so the binding must
// not be used.
bool parse_binding_filter(ChangeBinding& b) {
    if (b.filter.empty()) return true;
    auto eq = b.filter.find('=');
    if (eq == std::string::npos) return false;
    b.filter_column = b.filter.substr(0, eq);
    std::string rest = b.filter.substr(eq + 1);
    auto dot = rest.find('.');
    if (dot == std::string::npos) return false;
    b.filter_op = rest.substr(0, dot);
    b.filter_value = rest.substr(dot + 1);
    if (b.filter_op == "in") {
        std::string v = b.filter_value;
        if (v.size() < 2 || v.front() != '(' || v.back() != ')') return false;
        v = v.substr(1, v.size() - 2);
        size_t pos = 0;
        // The <= keeps an empty last item: (1,"b",) yields 1, b and an empty text, because pos
        // then equals v.size(). Likewise () yields one empty item.
        while (pos <= v.size()) {
            auto c = v.find(',', pos);
            std::string item = v.substr(pos, c == std::string::npos ? std::string::npos : c - pos);
            if (item.size() >= 2 && item.front() == '"' && item.back() == '"') item = item.substr(1, item.size() - 2);
            b.filter_list.push_back(item);
            if (c == std::string::npos) break;
            pos = c + 1;
        }
        return true;
    }
    static const char* ops[] = {"eq", "neq", "lt", "lte", "gt", "gte"};
    for (auto* o : ops)
        if (b.filter_op == o) return !b.filter_column.empty();
    return false;
}

// Strings lose their JSON quotes and other values keep their JSON form (5, true), so that they can
// be compared with the plain text of a filter.
static std::string as_text(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Event, schema and table are tested before the filter, with "*" matching all of them and an empty
// schema or table doing the same. A filtered column that is missing or null does not match, not
// even for neq.
bool binding_matches(const ChangeBinding& b, const std::string& schema, const std::string& table,
                     const std::string& type, const json& row) {
    if (b.event != "*" && b.event != type) return false;
    if (!b.schema.empty() && b.schema != "*" && b.schema != schema) return false;
    if (!b.table.empty() && b.table != "*" && b.table != table) return false;
    if (b.filter_column.empty()) return true;
    if (!row.is_object() || !row.contains(b.filter_column) || row[b.filter_column].is_null()) return false;
    const json& v = row[b.filter_column];
    std::string text = as_text(v);
    if (b.filter_op == "eq") return text == b.filter_value;
    if (b.filter_op == "neq") return text != b.filter_value;
    if (b.filter_op == "in")
        return std::find(b.filter_list.begin(), b.filter_list.end(), text) != b.filter_list.end();
    // Ordered comparisons: numerically for numbers, else as text.
    int cmp;
    // Compared as text, 10 would sort before 9, so numbers are compared by value. A filter value
    // that stod cannot read matches nothing.
    if (v.is_number()) {
        double a = v.get<double>(), c;
        try {
            c = std::stod(b.filter_value);
        } catch (...) {
            return false;
        }
        cmp = a < c ? -1 : a > c ? 1 : 0;
    } else {
        cmp = text.compare(b.filter_value);
    }
    if (b.filter_op == "lt") return cmp < 0;
    if (b.filter_op == "lte") return cmp <= 0;
    if (b.filter_op == "gt") return cmp > 0;
    return cmp >= 0;  // gte
}

// Both strands share the worker pool. Each runs its own handlers one at a time, but a change and a
// presence step can run side by side, which is why the tables still need m_.
Hub::Hub(Services& s, boost::asio::thread_pool& workers)
    : s_(s),
      strand_(boost::asio::make_strand(workers.get_executor())),
      presence_strand_(boost::asio::make_strand(workers.get_executor())) {}

// Counts joins, not connections: a peer on two topics counts twice.
size_t Hub::subscriptions() const {
    std::lock_guard lk(m_);
    size_t n = 0;
    for (auto& [_, v] : topics_) n += v.size();
    return n;
}

// Returns a copy of the list, so the caller can walk it without the lock. The Sub objects in it
// are still shared with topics_.
Hub::SubList Hub::topic_subs(const std::string& topic) {
    std::lock_guard lk(m_);
    auto it = topics_.find(topic);
    return it == topics_.end() ? SubList{} : it->second;
}

// Compares by pointer, so a peer that left and joined again has a new Sub and is not found in a
// list taken before.
template <class T>
static bool holds(const std::vector<std::shared_ptr<T>>& v, const std::shared_ptr<T>& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Adds the reference to a copy, so the stored meta stays as it was published.
static json presence_meta(const json& meta, const std::string& ref) {
    json m = meta;
    m["phx_ref"] = ref;
    return m;
}

// Groups by presence_key, so two tracked connections of one user appear as one key with two metas.
// Only peers in `members` that are still in the table are included.
json Hub::presence_state(const std::string& topic, const SubList& members) {
    json state = json::object();
    std::lock_guard lk(m_);
    auto it = topics_.find(topic);
    if (it == topics_.end()) return state;
    for (auto& sub : it->second)
        if (sub->tracked && holds(members, sub))
            state[sub->presence_key]["metas"].push_back(presence_meta(sub->meta, sub->presence_ref));
    return state;
}

// Each presence step is posted here, so the check, the removals and the sends of one step finish
// before the next begins. If there is no lease, the query fails or the row count is off, nobody is
// removed and `then` gets a null list, which callers must treat as "send nothing".
void Hub::with_members(const std::string& topic, RealtimePeer* quiet,
                       std::function<void(const SubList* members, bool quiet_closed)> then) {
    boost::asio::post(presence_strand_, [this, topic, quiet, then = std::move(then)] {
        try {
            SubList subs = topic_subs(topic), members, outsiders;
            // An empty topic needs no query. It counts as checked, so `then` gets an empty list
            // and not null.
            bool checked = subs.empty();
            if (!subs.empty()) {
                json claims = json::array();
                for (auto& sub : subs) claims.push_back(sub->j.caller.claims);
                auto lease = s_.pool.acquire();
                if (auto* msg = std::get_if<std::string>(&lease)) {
                    std::fprintf(stderr, "[realtime] presence held back: %s\n", msg->c_str());
                } else {
                    // One claims object is sent per subscription, and ORDER BY i returns the
                    // answers in that order, so row i speaks for subs[i]. That pairing is also why
                    // the row count must equal subs.size() before any answer is used.
                    auto r = std::get<PgPool::Lease>(lease)->exec(
                        "SELECT realtime.can_join($1, e) FROM jsonb_array_elements($2::jsonb) WITH ORDINALITY AS t(e, i) "
                        "ORDER BY i",
                        {topic, claims.dump()});
                    if (auto* e = std::get_if<PgError>(&r)) {
                        std::fprintf(stderr, "[realtime] presence held back: the membership check failed: %s\n",
                                     e->message.c_str());
                    } else if (auto& rows = std::get<PgRows>(r); rows.rows() == static_cast<int>(subs.size())) {
                        checked = true;
                        for (int i = 0; i < rows.rows(); ++i)
                            (rows.get(i, 0) == "t" ? members : outsiders).push_back(subs[static_cast<size_t>(i)]);
                    }
                }
            }
            if (!checked) return then(nullptr, false);

            // Close the outsiders out before anything else is sent on the channel.
            json leaves = json::object();
            SubList closed;
            {
                // The table may have changed during the query, so each outsider is looked up
                // again, and only those removed here are told and reported as leaving.
                std::lock_guard lk(m_);
                auto it = topics_.find(topic);
                if (it != topics_.end()) {
                    auto& v = it->second;
                    for (auto& o : outsiders) {
                        auto at = std::find(v.begin(), v.end(), o);
                        if (at == v.end()) continue;  // it left meanwhile
                        if (o->tracked) leaves[o->presence_key]["metas"].push_back(presence_meta(o->meta, o->presence_ref));
                        closed.push_back(o);
                        v.erase(at);
                    }
                    // Topics without subscriptions are dropped from the map; v must not be used
                    // after this.
                    if (v.empty()) topics_.erase(it);
                }
            }
            bool quiet_closed = false;
            for (auto& o : closed) {
                // The peer that asked gets no frames from here. It learns of the closing through
                // quiet_closed, which track and untrack turn into not_member.
                if (o->raw == quiet) {
                    quiet_closed = true;
                    continue;
                }
                auto p = o->peer.lock();
                if (!p) continue;
                p->send_frame(p->encode(o->j.join_ref, "", topic, "system",
                                        json{{"status", "error"}, {"extension", "system"},
                                             {"message", "You are no longer a member of this program: the channel was closed."}}));
                p->send_frame(p->encode(o->j.join_ref, "", topic, "phx_close", json::object()));
            }
            // Sent before `then`, so members see the closed peers leave before any diff that step
            // sends.
            if (!leaves.empty()) broadcast_presence(topic, json::object(), leaves, members);
            then(&members, quiet_closed);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[realtime] presence not delivered: %s\n", e.what());
        }
    });
}

// An earlier join of the topic is removed first, which keeps one Sub per peer and topic. Its leave
// diff is queued on the presence strand ahead of the state sent below.
void Hub::join(const std::shared_ptr<RealtimePeer>& peer, Join j) {
    // Both are copied out because j is moved into the Sub further down.
    std::string topic = j.topic;
    bool presence = j.presence;
    leave(peer.get(), topic);
    auto sub = std::make_shared<Sub>();
    sub->peer = peer;
    sub->raw = peer.get();
    sub->presence_key = j.caller.user_id;  // from the token, never from the client's config
    sub->j = std::move(j);
    {
        std::lock_guard lk(m_);
        topics_[topic].push_back(sub);
    }
    if (!presence) return;
    with_members(topic, nullptr, [this, topic, sub](const SubList* members, bool) {
        // By the time the check has run, this join may have been closed out, left or been replaced
        // by a newer one; the state is then not sent.
        if (!members || !holds(*members, sub)) return;
        if (auto p = sub->peer.lock()) p->send_frame(p->encode("", "", topic, "presence_state", presence_state(topic, *members)));
    });
}

// The subscription goes at once, so later fan-outs skip it. Only the leave diff waits for the
// membership check, and a peer that was not tracked causes none.
void Hub::leave(RealtimePeer* peer, const std::string& topic) {
    json leaves = json::object();
    {
        std::lock_guard lk(m_);
        auto it = topics_.find(topic);
        if (it == topics_.end()) return;
        auto& v = it->second;
        for (auto s = v.begin(); s != v.end(); ++s) {
            if ((*s)->raw == peer) {
                if ((*s)->tracked)
                    leaves[(*s)->presence_key]["metas"].push_back(presence_meta((*s)->meta, (*s)->presence_ref));
                v.erase(s);
                // The erase invalidates s, so the loop has to stop here.
                break;
            }
        }
        if (v.empty()) topics_.erase(it);
    }
    if (leaves.empty()) return;
    with_members(topic, nullptr, [this, topic, leaves](const SubList* members, bool) {
        if (members) broadcast_presence(topic, json::object(), leaves, *members);
    });
}

// Topics are collected first because leave takes m_ itself, which is not recursive, and may erase
// entries of the map being walked.
void Hub::leave_all(RealtimePeer* peer) {
    std::vector<std::string> topics;
    {
        std::lock_guard lk(m_);
        for (auto& [t, v] : topics_)
            for (auto& s : v)
                if (s->raw == peer) topics.push_back(t);
    }
    for (auto& t : topics) leave(peer, t);
}

// with_members and dispatch_change read the caller when they run, so new claims and expiry count
// from the next check on. The bindings and presence_key stay as they were at the join.
bool Hub::update_caller(RealtimePeer* peer, const std::string& topic, const Caller& c) {
    std::lock_guard lk(m_);
    auto it = topics_.find(topic);
    if (it == topics_.end()) return false;
    for (auto& s : it->second)
        if (s->raw == peer) {
            s->j.caller = c;
            return true;
        }
    return false;
}

// Hands out a copy, so the result stays valid when the channel is left or its caller replaced.
std::optional<Caller> Hub::caller_of(RealtimePeer* peer, const std::string& topic) {
    std::lock_guard lk(m_);
    auto it = topics_.find(topic);
    if (it == topics_.end()) return std::nullopt;
    for (auto& s : it->second)
        if (s->raw == peer) return s->j.caller;
    return std::nullopt;
}

// The first test refuses early without queueing a check; `done` then runs on the calling thread,
// otherwise on the presence strand. The peer is looked up again after the check because it may
// have left while the step waited.
void Hub::track(RealtimePeer* peer, const std::string& topic, json meta_in, PresenceDone done) {
    if (!caller_of(peer, topic)) return done(PresenceOutcome::not_joined);
    with_members(topic, peer, [this, peer, topic, meta_in = std::move(meta_in), done = std::move(done)](
                                  const SubList* members, bool quiet_closed) {
        if (!members) return done(PresenceOutcome::unchecked);
        if (quiet_closed) return done(PresenceOutcome::not_member);
        json joins = json::object(), leaves = json::object();
        {
            std::lock_guard lk(m_);
            auto it = topics_.find(topic);
            std::shared_ptr<Sub> me;
            if (it != topics_.end())
                for (auto& s : it->second)
                    if (s->raw == peer && holds(*members, s)) me = s;
            if (!me) return done(PresenceOutcome::not_joined);
            me->j.presence = true;  // tracking turns presence on for a channel joined without it
            // Tracking again replaces the old entry in a single diff: the meta with p7 is listed
            // under leaves and the new one with p8 under joins.
            if (me->tracked) leaves[me->presence_key]["metas"].push_back(presence_meta(me->meta, me->presence_ref));
            // Anything but an object is replaced by {}, since presence_meta has to add a key to
            // it.
            me->meta = meta_in.is_object() ? meta_in : json::object();
            me->presence_ref = "p" + std::to_string(++presence_refs_);
            me->tracked = true;
            joins[me->presence_key]["metas"].push_back(presence_meta(me->meta, me->presence_ref));
        }
        broadcast_presence(topic, joins, leaves, *members);
        done(PresenceOutcome::ok);
    });
}

// Untracking a peer that has nothing tracked is still ok and sends no diff. Its presence flag
// stays on, so it keeps receiving the diffs of others.
void Hub::untrack(RealtimePeer* peer, const std::string& topic, PresenceDone done) {
    if (!caller_of(peer, topic)) return done(PresenceOutcome::not_joined);
    with_members(topic, peer, [this, peer, topic, done = std::move(done)](const SubList* members, bool quiet_closed) {
        if (!members) return done(PresenceOutcome::unchecked);
        if (quiet_closed) return done(PresenceOutcome::not_member);
        json leaves = json::object();
        bool found = false;
        {
            std::lock_guard lk(m_);
            auto it = topics_.find(topic);
            if (it != topics_.end())
                for (auto& s : it->second)
                    if (s->raw == peer && holds(*members, s)) {
                        found = true;
                        if (s->tracked) leaves[s->presence_key]["metas"].push_back(presence_meta(s->meta, s->presence_ref));
                        s->tracked = false;
                    }
        }
        if (!found) return done(PresenceOutcome::not_joined);
        if (!leaves.empty()) broadcast_presence(topic, json::object(), leaves, *members);
        done(PresenceOutcome::ok);
    });
}

// Sends a diff to those of `to` still on the channel with presence on.
void Hub::broadcast_presence(const std::string& topic, const json& joins, const json& leaves, const SubList& to) {
    json payload{{"joins", joins}, {"leaves", leaves}};
    // Recipients are picked under the lock and sent to after it. Testing against the current table
    // drops those that left since the membership check.
    SubList live;
    {
        std::lock_guard lk(m_);
        auto it = topics_.find(topic);
        if (it == topics_.end()) return;
        for (auto& s : to)
            if (s->j.presence && holds(it->second, s)) live.push_back(s);
    }
    for (auto& s : live)
        if (auto p = s->peer.lock()) p->send_frame(p->encode("", "", topic, "presence_diff", payload));
}

// Posting lets the notifying thread go on at once, and the strand handles changes in the order
// they were posted. The catch limits a bad payload, such as a field of the wrong type, to the loss
// of that one change.
void Hub::on_change(std::string payload) {
    boost::asio::post(strand_, [this, p = std::move(payload)] {
        try {
            dispatch_change(p);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[realtime] change not delivered: %s\n", e.what());
        }
    });
}

void Hub::dispatch_change(const std::string& payload) {
    // With exceptions off, a parse error gives a discarded value, which is not an object and so
    // ends here.
    auto ev = json::parse(payload, nullptr, false);
    if (!ev.is_object()) return;
    std::string schema = ev.value("schema", ""), table = ev.value("table", ""), type = ev.value("type", "");
    json record = ev.value("record", json::object()), old_record = ev.value("old_record", json::object());
    // A deleted row exists only as old_record, so filters and the visibility check use that one.
    const json& row = type == "DELETE" ? old_record : record;

    struct Target {
        std::shared_ptr<Sub> sub;
        std::vector<long long> ids;
    };
    std::vector<Target> targets;
    {
        std::lock_guard lk(m_);
        for (auto& [_, subs] : topics_)
            for (auto& s : subs) {
                // A subscriber gets one message per change, however many bindings match: if 4 and
                // 9 do, ids is [4, 9].
                Target t{s, {}};
                for (auto& b : s->j.bindings)
                    if (binding_matches(b, schema, table, type, row)) t.ids.push_back(b.id);
                if (!t.ids.empty()) targets.push_back(std::move(t));
            }
    }
    // Without a matching binding, no database connection is taken.
    if (targets.empty()) return;

    // Row-level rule per subscriber, in one query, with each subscriber's own claims.
    json claims = json::array();
    for (auto& t : targets) claims.push_back(t.sub->j.caller.claims);
    auto lease = s_.pool.acquire();
    if (auto* msg = std::get_if<std::string>(&lease)) {
        std::fprintf(stderr, "[realtime] %s\n", msg->c_str());
        return;
    }
    auto& c = std::get<PgPool::Lease>(lease);
    // Only subscribers that may read the row come back. Ordinality counts from 1, so ord - 1 is
    // the index into targets: if the first and third of three may read it, the rows are 0 and 2.
    auto allowed = c->exec(
        "SELECT (c.ord - 1)::int FROM jsonb_array_elements($1::jsonb) WITH ORDINALITY AS c(claims, ord) "
        "WHERE realtime.can_read($2, $3::jsonb, c.claims)",
        {claims.dump(), table, row.dump()});
    if (auto* e = std::get_if<PgError>(&allowed)) {
        std::fprintf(stderr, "[realtime] visibility check failed: %s\n", e->message.c_str());
        return;
    }
    auto& rows = std::get<PgRows>(allowed);
    if (rows.rows() == 0) return;

    // Placed after the visibility check, so nothing is read when nobody may see the change. A
    // deleted row can no longer be read and is left out.
    if (ev.value("truncated", false) && type != "DELETE") {
        // The notification carried only the keys: read the row itself.
        auto cat = s_.catalog.snapshot();
        const Table* t = cat->table(table);
        if (t && !t->primary_key.empty()) {
            std::string where;
            std::vector<Param> params;
            for (auto& k : t->primary_key) {
                if (!record.contains(k)) continue;
                // Keys are compared as text, so one kind of parameter serves every column type.
                // Two keys give a condition on $1 AND one on $2, numbered by params.size() after
                // each is added.
                params.emplace_back(as_text(record[k]));
                where += (where.empty() ? "" : " AND ") + quote_ident(k) + "::text = $" + std::to_string(params.size());
            }
            auto full = c->exec("SELECT to_jsonb(t)::text FROM public." + quote_ident(table) + " t WHERE " + where, params);
            // If the row has gone or the query fails, record keeps the keys from the notification.
            if (auto* r = std::get_if<PgRows>(&full); r && r->rows() == 1) record = json::parse(r->get(0, 0));
        }
    }

    json data{{"schema", schema},
              {"table", table},
              {"commit_timestamp", ev.value("commit_timestamp", "")},
              {"type", type},
              {"columns", json::array()},
              {"record", type == "DELETE" ? json::object() : record},
              {"old_record", old_record},
              {"errors", nullptr}};
    long long now = unix_now();
    for (int i = 0; i < rows.rows(); ++i) {
        auto& t = targets[static_cast<size_t>(std::stoi(rows.get(i, 0)))];
        // An exp of 0 counts as no expiry. This is tested per subscriber at sending time, as the
        // query does not look at it here.
        if (t.sub->j.caller.exp && t.sub->j.caller.exp <= now) continue;  // the channel's token ran out
        // A connection that has ended is skipped. The data is the same for all recipients, while
        // ids are each subscriber's own.
        if (auto p = t.sub->peer.lock())
            p->send_frame(p->encode("", "", t.sub->j.topic, "postgres_changes", json{{"ids", t.ids}, {"data", data}}));
    }
}

}  // namespace cloud
