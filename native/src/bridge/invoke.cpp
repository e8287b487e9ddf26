#include "bridge/invoke.hpp"

#include <cstdio>

namespace selvane {

Reply::Reply(AnswerSink sink, std::string command)
    : state_(std::make_unique<State>(State{std::move(sink), std::move(command)})) {}

Reply& Reply::operator=(Reply&& other) noexcept {
    if (this != &other) {
        if (state_) send(Answer::reject("command " + state_->command + " was abandoned"));
        state_ = std::move(other.state_);
    }
    return *this;
}

Reply::~Reply() {
    if (state_) send(Answer::reject("command " + state_->command + " ended without an answer"));
}

void Reply::send(Answer a) {
    if (!state_) return;
    auto st = std::move(state_);
    if (st->sink) st->sink(std::move(a));
}

void Reply::resolve(json value) { send(Answer::resolve(std::move(value))); }
void Reply::resolve_bytes(bytes data) { send(Answer::resolve_bytes(std::move(data))); }
void Reply::reject(std::string text) { send(Answer::reject(std::move(text))); }
void Reply::answer(result<json> r) {
    if (r.ok())
        resolve(std::move(r).value());
    else
        reject(r.err());
}

const json& Invoke::args() const {
    static const json empty = json::object();
    if (auto* j = std::get_if<json>(&body)) return *j;
    return empty;
}

namespace {

void append_escaped(std::string& out, const std::string& s) {
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

}  // namespace

std::string describe_found(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case json::value_t::number_float: {
            std::string text = value.dump();
            // A float that prints like a whole number still reads as one with a fraction.
            if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
            return "floating point `" + text + "`";
        }
        case json::value_t::string: {
            std::string out = "string \"";
            append_escaped(out, value.get_ref<const std::string&>());
            out += '"';
            return out;
        }
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "unknown value";
    }
}

std::string invalid_type(const json& found, std::string_view expected) {
    return "invalid type: " + describe_found(found) + ", expected " + std::string(expected);
}

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
    std::string s = "invalid args `";
    s += key;
    s += "` for command `";
    s += command;
    s += "`: ";
    s += reason;
    return s;
}

result<std::optional<json>> take_optional_arg(const Invoke& call, std::string_view key,
                                              std::string_view command_name) {
    if (!call.has_json()) {
        return fail(invalid_args(command_name, key,
                                 "command " + std::string(command_name) + " expected a value for key " +
                                     std::string(key) + " but the IPC call used a bytes payload"));
    }
    const json& a = call.args();
    if (!a.is_object()) {
        return fail(invalid_args(command_name, key,
                                 "command " + std::string(command_name) + " missing required key " +
                                     std::string(key)));
    }
    auto it = a.find(std::string(key));
    if (it == a.end() || it->is_null()) return std::optional<json>{};
    return std::optional<json>{*it};
}

result<json> take_arg(const Invoke& call, std::string_view key, std::string_view command_name) {
    if (!call.has_json()) {
        return fail(invalid_args(command_name, key,
                                 "command " + std::string(command_name) + " expected a value for key " +
                                     std::string(key) + " but the IPC call used a bytes payload"));
    }
    const json& a = call.args();
    auto it = a.is_object() ? a.find(std::string(key)) : a.end();
    if (!a.is_object() || it == a.end()) {
        return fail(invalid_args(command_name, key,
                                 "command " + std::string(command_name) + " missing required key " +
                                     std::string(key)));
    }
    return *it;  // may be null: the command's decoder decides
}

}  // namespace selvane
