#include "hub.hpp"

#include <boost/asio/post.hpp>

#include <algorithm>

#include "api_common.hpp"
#include "crypto.hpp"

namespace cloud {

using nlohmann::json;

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

static std::string as_text(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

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

Hub::Hub(Services& s, boost::asio::thread_pool& workers) : s_(s), strand_(boost::asio::make_strand(workers.get_executor())) {}

size_t Hub::subscriptions() const {
    std::lock_guard lk(m_);
    size_t n = 0;
    for (auto& [_, v] : topics_) n += v.size();
    return n;
}

std::vector<std::shared_ptr<Hub::Sub>> Hub::topic_subs(const std::string& topic) {
    std::lock_guard lk(m_);
    auto it = topics_.find(topic);
    return it == topics_.end() ? std::vector<std::shared_ptr<Sub>>{} : it->second;
}

json Hub::presence_state(const std::string& topic) {
    json state = json::object();
    std::lock_guard lk(m_);
    auto it = topics_.find(topic);
    if (it == topics_.end()) return state;
    for (auto& sub : it->second) {
        if (!sub->tracked) continue;
        json meta = sub->meta;
        meta["phx_ref"] = sub->presence_ref;
        state[sub->presence_key]["metas"].push_back(meta);
    }
    return state;
}

void Hub::join(const std::shared_ptr<RealtimePeer>& peer, Join j) {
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
    if (presence) peer->send_frame(peer->encode("", "", topic, "presence_state", presence_state(topic)));
}

void Hub::leave(RealtimePeer* peer, const std::string& topic) {
    std::shared_ptr<Sub> gone;
    {
        std::lock_guard lk(m_);
        auto it = topics_.find(topic);
        if (it == topics_.end()) return;
        auto& v = it->second;
        for (auto s = v.begin(); s != v.end(); ++s) {
            if ((*s)->raw == peer) {
                gone = *s;
                v.erase(s);
                break;
            }
        }
        if (v.empty()) topics_.erase(it);
    }
    if (gone && gone->tracked) {
        json meta = gone->meta;
        meta["phx_ref"] = gone->presence_ref;
        json leaves{{gone->presence_key, {{"metas", json::array({meta})}}}};
        broadcast_presence(topic, json::object(), leaves, topic_subs(topic));
    }
}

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

std::optional<Caller> Hub::caller_of(RealtimePeer* peer, const std::string& topic) {
    std::lock_guard lk(m_);
    auto it = topics_.find(topic);
    if (it == topics_.end()) return std::nullopt;
    for (auto& s : it->second)
        if (s->raw == peer) return s->j.caller;
    return std::nullopt;
}

std::vector<std::pair<RealtimePeer*, std::string>> Hub::peer_claims(const std::string& topic) {
    std::vector<std::pair<RealtimePeer*, std::string>> out;
    std::lock_guard lk(m_);
    auto it = topics_.find(topic);
    if (it == topics_.end()) return out;
    for (auto& s : it->second) out.emplace_back(s->raw, s->j.caller.claims_json);
    return out;
}

bool Hub::track(RealtimePeer* peer, const std::string& topic, const json& meta_in,
                const std::set<RealtimePeer*>& members) {
    json joins, leaves = json::object();
    std::vector<std::shared_ptr<Sub>> subs, closed;
    {
        std::lock_guard lk(m_);
        auto it = topics_.find(topic);
        if (it == topics_.end()) return false;
        std::shared_ptr<Sub> me;
        for (auto& s : it->second)
            if (s->raw == peer) me = s;
        if (!me) return false;
        // Peers whose account may no longer be on the channel leave it now.
        auto& v = it->second;
        for (auto s = v.begin(); s != v.end();) {
            if (*s != me && !members.count((*s)->raw)) {
                if ((*s)->tracked) {
                    json gone = (*s)->meta;
                    gone["phx_ref"] = (*s)->presence_ref;
                    leaves[(*s)->presence_key]["metas"].push_back(gone);
                }
                closed.push_back(*s);
                s = v.erase(s);
            } else {
                ++s;
            }
        }
        me->j.presence = true;  // tracking turns presence on for a channel joined without it
        if (me->tracked) {
            json old = me->meta;
            old["phx_ref"] = me->presence_ref;
            leaves[me->presence_key]["metas"].push_back(old);
        }
        me->meta = meta_in.is_object() ? meta_in : json::object();
        me->presence_ref = "p" + std::to_string(++presence_refs_);
        me->tracked = true;
        json meta = me->meta;
        meta["phx_ref"] = me->presence_ref;
        joins[me->presence_key]["metas"].push_back(meta);
        subs = it->second;
    }
    for (auto& s : closed) {
        auto p = s->peer.lock();
        if (!p) continue;
        p->send_frame(p->encode(s->j.join_ref, "", topic, "system",
                                json{{"status", "error"}, {"extension", "system"},
                                     {"message", "You are no longer a member of this program: the channel was closed."}}));
        p->send_frame(p->encode(s->j.join_ref, "", topic, "phx_close", json::object()));
    }
    broadcast_presence(topic, joins, leaves, subs);
    return true;
}

bool Hub::untrack(RealtimePeer* peer, const std::string& topic) {
    json leaves;
    std::vector<std::shared_ptr<Sub>> subs;
    {
        std::lock_guard lk(m_);
        auto it = topics_.find(topic);
        if (it == topics_.end()) return false;
        for (auto& s : it->second)
            if (s->raw == peer && s->tracked) {
                json meta = s->meta;
                meta["phx_ref"] = s->presence_ref;
                leaves[s->presence_key]["metas"].push_back(meta);
                s->tracked = false;
            }
        subs = it->second;
    }
    if (!leaves.is_null()) broadcast_presence(topic, json::object(), leaves, subs);
    return true;
}

void Hub::broadcast_presence(const std::string& topic, const json& joins, const json& leaves,
                             const std::vector<std::shared_ptr<Sub>>& to) {
    json payload{{"joins", joins.is_null() ? json::object() : joins}, {"leaves", leaves}};
    for (auto& s : to) {
        if (!s->j.presence) continue;
        if (auto p = s->peer.lock()) p->send_frame(p->encode("", "", topic, "presence_diff", payload));
    }
}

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
    auto ev = json::parse(payload, nullptr, false);
    if (!ev.is_object()) return;
    std::string schema = ev.value("schema", ""), table = ev.value("table", ""), type = ev.value("type", "");
    json record = ev.value("record", json::object()), old_record = ev.value("old_record", json::object());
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
                Target t{s, {}};
                for (auto& b : s->j.bindings)
                    if (binding_matches(b, schema, table, type, row)) t.ids.push_back(b.id);
                if (!t.ids.empty()) targets.push_back(std::move(t));
            }
    }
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

    if (ev.value("truncated", false) && type != "DELETE") {
        // The notification carried only the keys: read the row itself.
        auto cat = s_.catalog.snapshot();
        const Table* t = cat->table(table);
        if (t && !t->primary_key.empty()) {
            std::string where;
            std::vector<Param> params;
            for (auto& k : t->primary_key) {
                if (!record.contains(k)) continue;
                params.emplace_back(as_text(record[k]));
                where += (where.empty() ? "" : " AND ") + quote_ident(k) + "::text = $" + std::to_string(params.size());
            }
            auto full = c->exec("SELECT to_jsonb(t)::text FROM public." + quote_ident(table) + " t WHERE " + where, params);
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
        if (t.sub->j.caller.exp && t.sub->j.caller.exp <= now) continue;  // the channel's token ran out
        if (auto p = t.sub->peer.lock())
            p->send_frame(p->encode("", "", t.sub->j.topic, "postgres_changes", json{{"ids", t.ids}, {"data", data}}));
    }
}

}  // namespace cloud
