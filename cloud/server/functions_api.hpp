// Server functions under /functions/v1: `notify-security-alert` records a
// sign-in event, `claude-proxy` relays an AI request to the configured Messages
// API (signed-in callers only; the body and key are never logged or stored).
#pragma once

#include "context.hpp"
#include "http_types.hpp"

namespace cloud {

Response handle_functions(const Request& req, const std::string& name, Services& s);

// Outgoing JSON POST (blocking); answers status and body, or an error text.
struct Outgoing {
    long status = 0;
    std::string body;
    std::string error;
};
Outgoing post_json(const std::string& url, const std::vector<std::string>& headers, const std::string& body,
                   long timeout_s);

// The reason phrase of an HTTP status, "<unknown status code>" when it has none.
std::string reason_phrase(int status);

}  // namespace cloud
