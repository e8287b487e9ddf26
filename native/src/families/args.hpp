// Typed argument readers shared by the families: each refuses with the
// bridge's invalid-args text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/invoke.hpp"

namespace selvane {

// The two checks fail differently: an error from take_arg is passed on as it is, while a value of
// the wrong type gets its invalid-args text here.
inline result<std::string> string_arg(const Invoke& call, const char* key, const std::string& command) {
    auto v = take_arg(call, key, command);
    if (!v) return v.take_error();
    if (!v->is_string()) return fail(invalid_args(command, key, invalid_type(*v, "a string")));
    return v->get<std::string>();
}

inline result<std::optional<std::string>> optional_string_arg(const Invoke& call, const char* key,
                                                              const std::string& command) {
    auto v = take_optional_arg(call, key, command);
    if (!v) return v.take_error();
    // An absent argument is a success holding an empty optional, so callers must test the result
    // first and the optional second.
    if (!*v) return std::optional<std::string>{};
    if (!(*v)->is_string()) return fail(invalid_args(command, key, invalid_type(**v, "a string")));
    return std::optional<std::string>{(*v)->get<std::string>()};
}

inline result<std::uint64_t> id_arg(const Invoke& call, const char* key, const std::string& command) {
    auto v = take_arg(call, key, command);
    if (!v) return v.take_error();
    // The JSON library stores whole numbers as signed or unsigned, so both kinds are accepted. The
    // signed read happens only for a value not stored as unsigned; -1, 3.0 and "3" are refused.
    if (!v->is_number_unsigned() && !(v->is_number_integer() && v->get<std::int64_t>() >= 0))
        return fail(invalid_args(command, key, invalid_type(*v, "a non-negative integer")));
    return v->get<std::uint64_t>();
}

// Event names and window labels: letters, digits, "-", "/", ":" and "_".
inline bool valid_name(const std::string& s) {
    // An empty name would pass the loop below untested.
    if (s.empty()) return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace selvane
