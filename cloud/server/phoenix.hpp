// The realtime channel protocol's messages as values: decoding a client's text
// frame (the object framing of version 1.0.0 and the array framing of 2.0.0),
// encoding the server's, and reading the typed parts of a join. Pure functions
// over text and JSON; a member of the wrong type is an error, never a throw.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hub.hpp"
#include "result.hpp"

namespace cloud {

struct PhoenixMessage {
    std::string join_ref, ref, topic, event;  // empty: null on the wire
    nlohmann::json payload = nlohmann::json::object();
};

// Nothing when the frame is neither JSON of one of the two framings.
std::optional<PhoenixMessage> decode_phoenix(std::string_view text);
std::string encode_phoenix(bool v2, const PhoenixMessage& m);

// The member `key` of an object when it is text; otherwise `fallback`.
std::string text_member(const nlohmann::json& object, const char* key, const std::string& fallback = "");

// What a phx_join asks for. The binding ids are left for the hub to hand out.
struct JoinRequest {
    std::string access_token;  // empty: the socket's own key
    bool presence = false;
    std::vector<ChangeBinding> bindings;
};
// A payload that is not an object asks for nothing; a config or binding of the
// wrong shape is refused with the reason the client is told.
result<JoinRequest> parse_join(const nlohmann::json& payload);

}  // namespace cloud
