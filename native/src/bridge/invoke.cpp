#include "bridge/invoke.hpp"

#include <algorithm>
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

std::size_t json_text_depth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::string too_deep_reason() {
    return "the value is nested deeper than " + std::to_string(kMaxArgDepth) + " levels";
}

std::optional<BoundedJson> parse_bounded_json(std::string_view text, const std::vector<std::string>& path) {
    BoundedJson out;
    const std::size_t limit = path.size() + kMaxArgDepth;
    if (json_text_depth(text) <= limit + 1) {
        // Nothing to cut: the plain parser (iterative) is enough.
        out.value = json::parse(text.begin(), text.end(), nullptr, false);
        if (out.value.is_discarded()) return std::nullopt;
        return out;
    }
    // The containers above the current value: whether each is an object, and its current member.
    struct Frame {
        bool object = false;
        std::string key;
    };
    std::vector<Frame> frames;
    bool whole_cut = false;
    auto note = [&](const std::string& name) {
        if (std::find(out.too_deep.begin(), out.too_deep.end(), name) == out.too_deep.end())
            out.too_deep.push_back(name);
    };
    json::parser_callback_t cb = [&](int d, json::parse_event_t event, json& parsed) {
        const auto depth = static_cast<std::size_t>(d);
        if (event == json::parse_event_t::key) {
            if (depth >= 1 && depth - 1 < frames.size() && parsed.is_string())
                frames[depth - 1].key = parsed.get<std::string>();
            return true;
        }
        if (event != json::parse_event_t::object_start && event != json::parse_event_t::array_start)
            return true;
        if (depth > limit) {
            bool on_path = frames.size() > path.size();
            for (std::size_t i = 0; on_path && i <= path.size(); ++i)
                on_path = frames[i].object && (i == path.size() || frames[i].key == path[i]);
            if (on_path) {
                note(frames[path.size()].key);
            } else {
                whole_cut = true;
            }
            return false;
        }
        frames.resize(std::min(depth, frames.size()));
        frames.push_back(Frame{event == json::parse_event_t::object_start, {}});
        return true;
    };
    out.value = json::parse(text.begin(), text.end(), cb, false);
    if (out.value.is_discarded()) return std::nullopt;
    if (whole_cut) {
        out.value = nullptr;
        out.too_deep = {""};
        return out;
    }
    // Drop what the parser kept of a cut member, so no one reads a shortened value.
    json* holder = &out.value;
    for (const auto& name : path) {
        if (!holder->is_object() || !holder->contains(name)) return out;
        holder = &(*holder)[name];
    }
    if (holder->is_object())
        for (const auto& name : out.too_deep) holder->erase(name);
    return out;
}

void decode_json_body(Invoke& call, std::string_view text) {
    // Most calls name no argument.
    if (text == "{}") {
        call.body = json::object();
        return;
    }
    auto parsed = parse_bounded_json(text);
    if (!parsed) {
        std::fprintf(stderr, "[ipc] the arguments of %s are not JSON\n", call.command.c_str());
        call.body = json(nullptr);
        return;
    }
    call.body = std::move(parsed->value);
    call.too_deep = std::move(parsed->too_deep);
}

namespace {

// Refuses a member the decoder cut for its depth.
result<void> check_depth(const Invoke& call, std::string_view key, std::string_view command_name) {
    for (const auto& cut : call.too_deep)
        if (cut.empty() || cut == key) return fail(invalid_args(command_name, key, too_deep_reason()));
    return {};
}

}  // namespace

result<std::optional<json>> take_optional_arg(const Invoke& call, std::string_view key,
                                              std::string_view command_name) {
    if (!call.has_json()) {
        return fail(invalid_args(command_name, key,
                                 "command " + std::string(command_name) + " expected a value for key " +
                                     std::string(key) + " but the IPC call used a bytes payload"));
    }
    if (auto deep = check_depth(call, key, command_name); !deep) return deep.take_error();
    const json& a = call.args();
    if (!a.is_object()) {
        return fail(invalid_args(
            command_name, key,
            "command " + std::string(command_name) + " missing required key " + std::string(key)));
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
    if (auto deep = check_depth(call, key, command_name); !deep) return deep.take_error();
    const json& a = call.args();
    auto it = a.is_object() ? a.find(std::string(key)) : a.end();
    if (!a.is_object() || it == a.end()) {
        return fail(invalid_args(
            command_name, key,
            "command " + std::string(command_name) + " missing required key " + std::string(key)));
    }
    return *it;  // may be null: the command's decoder decides
}

}  // namespace selvane
