// One call from the page, as the bridge hands it to a family or to the
// application command handler, and its answer.
//
// Thread-safety: a Reply may be moved to any thread and answered from there;
// the sink it was made with is responsible for getting the answer back to the
// page (the window runtime posts it through the main loop). A Reply answers
// exactly once: later answers are ignored, and a Reply destroyed without an
// answer rejects the call so the page never waits forever.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/result.hpp"

namespace selvane {

using json = nlohmann::json;
using bytes = std::vector<std::uint8_t>;

// The body of a call: a JSON object of named arguments, or raw bytes
// (fs write_file sends its content this way, with its arguments in headers).
using Payload = std::variant<json, bytes>;

struct Answer {
    bool ok = true;
    // Resolved value: JSON, or raw bytes (fs read_file answers this way).
    std::variant<json, bytes> value;
    // Rejected: the error text the page receives as a plain string.
    std::string error;

    static Answer resolve(json v) { return Answer{true, std::move(v), {}}; }
    static Answer resolve_bytes(bytes b) { return Answer{true, std::move(b), {}}; }
    static Answer reject(std::string e) { return Answer{false, json(), std::move(e)}; }
};

using AnswerSink = std::function<void(Answer)>;

class Reply {
public:
    Reply() = default;
    explicit Reply(AnswerSink sink, std::string command = {});
    Reply(Reply&&) noexcept = default;
    Reply& operator=(Reply&&) noexcept;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply();

    void resolve(json value);
    void resolve_bytes(bytes data);
    void reject(std::string text);
    // Answers with the value of a result, or its error text.
    void answer(result<json> r);
    bool answered() const { return !state_; }

private:
    void send(Answer a);
    struct State {
        AnswerSink sink;
        std::string command;
    };
    std::unique_ptr<State> state_;
};

// Who is calling: the window's label and the origin of the calling frame
// (scheme://host[:port]), as the window runtime reports it. The origin is the
// browser's own Origin of the request, never something the page chose.
struct Caller {
    std::string window_label;
    std::string origin;
};

// How deep an argument may nest (arrays and objects inside one another).
// Trees are copied, compared and printed recursively, so a bound keeps a
// hostile body from exhausting the stack of whichever thread touches it.
inline constexpr std::size_t kMaxArgDepth = 512;

struct Invoke {
    std::string command;  // "plugin:<family>|<command>" or a bare application command name
    Payload body = json::object();
    std::map<std::string, std::string> headers;  // request headers, lower-case names
    Caller caller;
    // Arguments the decoder dropped for nesting deeper than kMaxArgDepth
    // ("" when the body itself was cut); reading one is refused.
    std::vector<std::string> too_deep{};

    bool has_json() const { return std::holds_alternative<json>(body); }
    const json& args() const;  // the JSON body; an empty object for a bytes payload
};

// JSON text decoded without building anything nested deeper than
// kMaxArgDepth below the members of the object at `path` (member names from
// the top; empty: the top object itself). A member cut off that way is
// dropped and named in `too_deep`; a cut anywhere else names "" and leaves
// the whole value null. Neither the scan nor the parse recurses.
struct BoundedJson {
    json value;
    std::vector<std::string> too_deep{};
};
std::optional<BoundedJson> parse_bounded_json(std::string_view text,
                                              const std::vector<std::string>& path = {});
// The deepest nesting of arrays and objects in JSON text (0 for a scalar),
// read without parsing.
std::size_t json_text_depth(std::string_view text);
// Decodes a JSON body into call.body and call.too_deep; text that is not
// JSON gives a null body, which every command refuses with its invalid-args text.
void decode_json_body(Invoke& call, std::string_view text);
// The reason given for an argument cut by the decoder.
std::string too_deep_reason();

// "invalid args `<key>` for command `<command>`: <reason>"
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason);

// The decoder's reason for a value of the wrong kind:
// "invalid type: <found>, expected <expected>", e.g. "invalid type: integer `5`, expected a string".
std::string invalid_type(const json& found, std::string_view expected);
// How that reason names the value found ("null", "boolean `true`", "integer `5`",
// "floating point `0.5`", "string \"x\"", "sequence", "map").
std::string describe_found(const json& value);

// Takes the argument `key` from the call's JSON object, or refuses with the
// bridge's invalid-args text (bytes payload, not an object, missing member).
result<json> take_arg(const Invoke& call, std::string_view key, std::string_view command_name);
// As take_arg, but an absent or null member gives nullopt. take_arg hands a
// null member to the caller, whose decoder decides.
result<std::optional<json>> take_optional_arg(const Invoke& call, std::string_view key,
                                              std::string_view command_name);

}  // namespace selvane
