// Large raw bodies sent in parts. WebKit hands a request body to the app
// scheme in a time that grows faster than its size (a canvas's 24 MB of
// pixels took about ten times as long as one 4 MB part), so the page's
// bridge (ipc_bridge.js) sends a raw body longer than 4 MB as parts sent side
// by side, each a call of the same command with the header
//   x-body-part: <upload id> <index> <count> <total bytes>
// Part i holds bytes [i * size, min(total, (i + 1) * size)) with
// size = ceil(total / count). The shell joins the parts here and routes the
// call once, with the whole body, when the last one has come; every other
// part is answered as taken.
//
// Thread-safety: none; the shell uses it on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "bridge/invoke.hpp"

namespace selvane {

inline constexpr const char kBodyPartHeader[] = "x-body-part";
// The most parts one body may have, and the most bytes waiting for their other parts.
inline constexpr std::size_t kMaxBodyParts = 4096;
inline constexpr std::size_t kMaxWaitingBodyBytes = std::size_t{4} << 30;
// An unfinished body is dropped once no part of it has come for this long.
inline constexpr std::int64_t kBodyPartTimeoutUs = 60'000'000;

struct BodyPart {
    std::string upload;
    std::size_t index = 0, count = 0, total = 0;
};

// The header's fields, or the reason they cannot be a part.
result<BodyPart> parse_body_part(const std::string& header);

class BodyParts {
public:
    struct Taken {};  // more parts to come
    using Outcome = std::variant<Taken, bytes, error>;

    // Adds one part of the body `key` (the caller and command with the upload
    // id, so no other frame or command can add to it). The last part to come
    // gives the whole body; a part that does not fit gives its reason, and
    // the body's other parts are refused from then on.
    Outcome add(const std::string& key, const BodyPart& part, bytes data, std::int64_t now_us);

    std::size_t waiting_bodies() const { return bodies_.size(); }
    std::size_t waiting_bytes() const { return waiting_bytes_; }

private:
    struct Body {
        std::size_t count = 0, total = 0, got = 0;
        std::vector<bool> seen;
        bytes data;
        std::string failed;  // set once a part did not fit
        std::int64_t last_us = 0;
    };
    void drop_stale(std::int64_t now_us);
    void forget(std::map<std::string, Body>::iterator it);

    std::map<std::string, Body> bodies_;
    std::size_t waiting_bytes_ = 0;
};

}  // namespace selvane
