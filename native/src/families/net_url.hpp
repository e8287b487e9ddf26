// URL helpers shared by the HTTP and updater families: parsing through
// libcurl's URL parser, origins, loopback hosts and the HTTP URL scope.
#pragma once

#include <string>
#include <vector>

#include "bridge/result.hpp"

namespace selvane {

struct ParsedUrl {
    std::string scheme;  // lower case
    std::string host;    // lower case; IPv6 in brackets
    std::string port;    // always set (the scheme's default when absent)
    std::string path;    // at least "/"
    std::string query;   // without "?"
    // scheme://host[:port]path[?query], the port only when not the default;
    // no user info, no fragment. Scope patterns are matched against this.
    std::string normalized;
};

// Parses an absolute http(s) URL. URLs with user info are refused, so that
// "https://allowed.host@other.host/" can never pass for the allowed host.
result<ParsedUrl> parse_http_url(const std::string& url);
// Resolves a redirect target (absolute or relative) against the base URL.
result<std::string> resolve_url(const std::string& base, const std::string& reference);

std::string origin_of(const ParsedUrl& url);  // scheme://host:port
bool is_loopback_host(const std::string& host);

// An http(s) URL is allowed when it matches one of the patterns ("*" any run)
// and is https, or plain http to a loopback host (the local cloud in tests).
// Refused: "url not allowed on the configured scope: <url>".
result<ParsedUrl> check_http_scope(const std::vector<std::string>& allow, const std::string& url);
// The same transport rule without a pattern list: https anywhere, http on loopback.
result<ParsedUrl> check_secure_transport(const std::string& url);

// curl_global_init, once per process.
void ensure_curl_initialised();

}  // namespace selvane
