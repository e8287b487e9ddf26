// The argument and answer records of the `call_claude` command, and the
// decoder that turns the page's `request` value into a ClaudeRequest with the
// refusal texts the page expects.
//
// Pure: no I/O, safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

#include "bridge/invoke.hpp"
#include "bridge/result.hpp"

namespace selvane {

inline constexpr std::string_view kCallClaudeCommand = "call_claude";
inline constexpr std::string_view kCallClaudeArgKey = "request";

struct ClaudeRequest {
    std::string api_key;
    json messages = json::array();  // passed on value for value; objects keep their members sorted by name
    std::string system;

    // Decodes the object form ({api_key, messages, system}) or the array form
    // ([api_key, messages, system]); a failure gives the decoder's reason.
    static result<ClaudeRequest> deserialize(const json& value);

    // Overwrites the key's bytes; called when the call is over.
    void wipe_key();
};

struct ClaudeResponse {
    std::string content;

    json to_value() const { return json{{"content", content}}; }
    // The compact JSON text of the answer: {"content":"..."}.
    std::string to_json() const;
};

// Takes `request` from the call's named arguments and decodes it; any
// failure becomes "invalid args `request` for command `call_claude`: <reason>".
result<ClaudeRequest> take_request_arg(const Invoke& call);

}  // namespace selvane
