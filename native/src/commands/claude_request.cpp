/*
 * Decodes the page's `request` value into a ClaudeRequest and words each refusal. take_request_arg
 * fetches the value, deserialize picks the object or the array form, and the shared readers check
 * each member's type. Both forms stop at the first failure in a fixed order, so the order of the
 * checks decides which text the page sees.
 */
#include "commands/claude_request.hpp"

#include <sodium.h>

namespace selvane {
namespace {

std::string invalid_length(std::size_t count, std::string_view expected) {
    return "invalid length " + std::to_string(count) + ", expected " + std::string(expected);
}

result<std::string> read_text(const json& v) {
    if (!v.is_string()) return fail(invalid_type(v, "a string"));
    return v.get<std::string>();
}

result<json> read_sequence(const json& v) {
    if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
    return v;
}

// Members are visited in ascending name order (the object keeps them sorted),
// and the three known names sort as api_key < messages < system, so checking
// them in that order reports the same first failure; other names are skipped.
result<ClaudeRequest> from_object(const json& obj) {
    ClaudeRequest req;
    const auto api_key = obj.find("api_key");
    const auto messages = obj.find("messages");
    const auto system = obj.find("system");
    if (api_key != obj.end()) {
        auto r = read_text(*api_key);
        if (!r) return r.take_error();
        req.api_key = std::move(*r);
    }
    if (messages != obj.end()) {
        auto r = read_sequence(*messages);
        if (!r) return r.take_error();
        req.messages = std::move(*r);
    }
    if (system != obj.end()) {
        auto r = read_text(*system);
        if (!r) return r.take_error();
        req.system = std::move(*r);
    }
    // Absence is reported only after every member present has passed its type check: {"api_key":5}
    // is refused for the wrong type, not for the missing `messages`.
    if (api_key == obj.end()) return fail("missing field `api_key`");
    if (messages == obj.end()) return fail("missing field `messages`");
    if (system == obj.end()) return fail("missing field `system`");
    return req;
}

// Length is tested just before each element is read, so [5] is refused for the key's type, while
// ["k"] gives "invalid length 1". A fourth element is refused only once the first three have been
// decoded.
result<ClaudeRequest> from_array(const json& arr) {
    static constexpr std::string_view kShort = "struct ClaudeRequest with 3 elements";
    ClaudeRequest req;
    const std::size_t n = arr.size();
    if (n < 1) return fail(invalid_length(n, kShort));
    auto key = read_text(arr[0]);
    if (!key) return key.take_error();
    req.api_key = std::move(*key);
    if (n < 2) return fail(invalid_length(n, kShort));
    auto messages = read_sequence(arr[1]);
    if (!messages) return messages.take_error();
    req.messages = std::move(*messages);
    if (n < 3) return fail(invalid_length(n, kShort));
    auto system = read_text(arr[2]);
    if (!system) return system.take_error();
    req.system = std::move(*system);
    if (n > 3) return fail(invalid_length(n, "fewer elements in array"));
    return req;
}

}  // namespace

result<ClaudeRequest> ClaudeRequest::deserialize(const json& value) {
    if (value.is_object()) return from_object(value);
    if (value.is_array()) return from_array(value);
    return fail(invalid_type(value, "struct ClaudeRequest"));
}

void ClaudeRequest::wipe_key() {
    // sodium_memzero is a write the compiler may not drop. It must come before clear(), which sets
    // the size to 0 and need not erase the bytes.
    if (!api_key.empty()) sodium_memzero(api_key.data(), api_key.size());
    api_key.clear();
}

std::string ClaudeResponse::to_json() const {
    // Invalid UTF-8 in the answer is replaced, so dump does not throw on it.
    return to_value().dump(-1, ' ', false, json::error_handler_t::replace);
}

result<ClaudeRequest> take_request_arg(const Invoke& call) {
    auto value = take_arg(call, kCallClaudeArgKey, kCallClaudeCommand);
    if (!value) return value.take_error();
    auto req = ClaudeRequest::deserialize(*value);
    // The decoder gives only the bare reason; command and argument name are added here.
    if (!req) return fail(invalid_args(kCallClaudeCommand, kCallClaudeArgKey, req.err()));
    return req;
}

}  // namespace selvane
