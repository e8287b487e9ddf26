/*
 * Converts channel frames to PhoenixMessage and back, and reads the payload of a join. Both
 * framings are mapped to the same five fields, so the framing matters again only when
 * encode_phoenix is told which one to write. parse_join checks the payload from the outside in and
 * stops at the first part of the wrong shape. The functions keep no state between calls.
 */
#include "phoenix.hpp"

namespace cloud {

using nlohmann::json;

namespace {

// Refs are text; the client library sends numbers as text, but a number is taken as its digits.
std::string ref_text(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return v.dump();
    // Null and other types become empty text, which encode_phoenix writes back as null for the two
    // refs.
    return "";
}

}  // namespace

std::optional<PhoenixMessage> decode_phoenix(std::string_view text) {
    // With exceptions off, text that is not JSON gives a discarded value. It is neither array nor
    // object, so it ends in the nullopt branch.
    auto msg = json::parse(text, nullptr, false);
    PhoenixMessage m;
    // The order is fixed: ["1","2","room","phx_join",{}] gives join_ref 1, ref 2, topic room,
    // event phx_join. An array of another length is refused.
    if (msg.is_array() && msg.size() == 5) {
        m.join_ref = ref_text(msg[0]);
        m.ref = ref_text(msg[1]);
        m.topic = ref_text(msg[2]);
        m.event = ref_text(msg[3]);
        m.payload = std::move(msg[4]);
    } else if (msg.is_object()) {
        // contains comes first because operator[] on a mutable object would insert the missing
        // key.
        auto member = [&](const char* k) { return msg.contains(k) ? ref_text(msg[k]) : std::string(); };
        m.join_ref = member("join_ref");
        m.ref = member("ref");
        m.topic = member("topic");
        m.event = member("event");
        m.payload = msg.contains("payload") ? std::move(msg["payload"]) : json::object();
    } else {
        return std::nullopt;
    }
    return m;
}

std::string encode_phoenix(bool v2, const PhoenixMessage& m) {
    // Used for the two refs; an empty topic or event stays an empty string.
    auto opt = [](const std::string& v) { return v.empty() ? json() : json(v); };
    // Reasons may quote the client's text; bytes that are not UTF-8 become U+FFFD rather than a throw.
    auto frame = v2 ? json::array({opt(m.join_ref), opt(m.ref), m.topic, m.event, m.payload})
                    : json{{"join_ref", opt(m.join_ref)},
                           {"ref", opt(m.ref)},
                           {"topic", m.topic},
                           {"event", m.event},
                           {"payload", m.payload}};
    return frame.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string text_member(const json& object, const char* key, const std::string& fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

result<JoinRequest> parse_join(const json& payload) {
    JoinRequest j;
    if (!payload.is_object()) return j;
    // An explicit null is treated like a missing token and leaves access_token empty.
    if (payload.contains("access_token") && !payload["access_token"].is_null()) {
        if (!payload["access_token"].is_string()) return fail("invalid access_token: it must be text");
        j.access_token = payload["access_token"].get<std::string>();
    }
    if (!payload.contains("config") || payload["config"].is_null()) return j;
    const json& config = payload["config"];
    if (!config.is_object()) return fail("invalid join config: it must be an object");
    // Presence is lenient where config is strict: a value other than a boolean true turns it off
    // without refusing the join.
    if (auto p = config.find("presence"); p != config.end() && p->is_object()) {
        auto enabled = p->find("enabled");
        j.presence = enabled != p->end() && enabled->is_boolean() && enabled->get<bool>();
    }
    auto changes = config.find("postgres_changes");
    if (changes == config.end() || changes->is_null()) return j;
    if (!changes->is_array()) return fail("invalid postgres_changes: it must be a list");
    for (auto& pc : *changes) {
        if (!pc.is_object()) return fail("invalid postgres_changes binding: it must be an object");
        // Types are checked here because text_member would quietly use its fallback. A table given
        // as 5 would turn into an empty table name instead of an error the client can see.
        for (const char* k : {"event", "schema", "table", "filter"})
            if (pc.contains(k) && !pc[k].is_null() && !pc[k].is_string())
                return fail(std::string("invalid postgres_changes ") + k + ": it must be text");
        ChangeBinding b;
        // A binding with no event, or a null one, covers inserts, updates and deletes alike.
        b.event = text_member(pc, "event", "*");
        b.schema = text_member(pc, "schema");
        b.table = text_member(pc, "table");
        b.filter = text_member(pc, "filter");
        if (b.event != "*" && b.event != "INSERT" && b.event != "UPDATE" && b.event != "DELETE")
            return fail("invalid postgres_changes event " + b.event);
        // Runs once the other fields are filled, because it is handed the whole binding and not
        // just the filter text. One bad filter refuses the whole join.
        if (!parse_binding_filter(b)) return fail("invalid filter " + b.filter);
        j.bindings.push_back(std::move(b));
    }
    return j;
}

}  // namespace cloud
