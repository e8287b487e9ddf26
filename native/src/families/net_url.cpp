/*
 * Parses, normalises and resolves http and https URLs with libcurl's URL parser and decides which
 * of them may be contacted. parse_http_url is the base: both check functions call it first and
 * judge its lower-case scheme and host, not the raw text. check_http_scope then adds the pattern
 * list to the transport rule that check_secure_transport applies alone. Each entry point that
 * creates a curl handle first calls ensure_curl_initialised.
 */
#include "families/net_url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "bridge/router.hpp"

namespace selvane {
namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Copies one part into out and frees curl's own string. When the part is absent, out keeps its old
// value, so an absent query stays empty.
bool get_part(CURLU* u, CURLUPart part, std::string& out, unsigned flags = 0) {
    char* v = nullptr;
    if (curl_url_get(u, part, &v, flags) != CURLUE_OK || !v) return false;
    out = v;
    curl_free(v);
    return true;
}

// Scheme and host of a pattern compare case-insensitively; its path does not.
std::string lower_authority(const std::string& pattern) {
    auto sep = pattern.find("://");
    auto end = sep == std::string::npos ? std::string::npos : pattern.find('/', sep + 3);
    if (end == std::string::npos) return lower(pattern);
    return lower(pattern.substr(0, end)) + pattern.substr(end);
}

std::string invalid(const std::string& url) { return "The URL is not a valid http or https address: " + url; }

}  // namespace

void ensure_curl_initialised() {
    // Concurrent first callers wait here until the one initialisation has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

result<ParsedUrl> parse_http_url(const std::string& url) {
    ensure_curl_initialised();
    UrlHandle u(curl_url());
    if (!u || url.find_first_of("\r\n\t ") != std::string::npos) return fail(invalid(url));
    // With no flags set, curl refuses text without a scheme, so relative URLs fail here.
    if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return fail(invalid(url));
    ParsedUrl p;
    std::string ignored;
    if (!get_part(u.get(), CURLUPART_SCHEME, p.scheme)) return fail(invalid(url));
    p.scheme = lower(p.scheme);
    if (p.scheme != "http" && p.scheme != "https") return fail(invalid(url));
    if (get_part(u.get(), CURLUPART_USER, ignored) || get_part(u.get(), CURLUPART_PASSWORD, ignored))
        return fail("URLs with a user name or password are not allowed: " + url);
    if (!get_part(u.get(), CURLUPART_HOST, p.host) || p.host.empty()) return fail(invalid(url));
    p.host = lower(p.host);
    std::string explicit_port;
    get_part(u.get(), CURLUPART_PORT, explicit_port);
    // CURLU_DEFAULT_PORT makes curl supply the scheme's port when the URL names none: 443 for
    // https, 80 for http.
    get_part(u.get(), CURLUPART_PORT, p.port, CURLU_DEFAULT_PORT);
    if (!get_part(u.get(), CURLUPART_PATH, p.path) || p.path.empty()) p.path = "/";
    get_part(u.get(), CURLUPART_QUERY, p.query);
    const std::string default_port = p.scheme == "https" ? "443" : "80";
    p.normalized = p.scheme + "://" + p.host + (p.port != default_port ? ":" + p.port : "") + p.path +
                   (p.query.empty() ? "" : "?" + p.query);
    return p;
}

result<std::string> resolve_url(const std::string& base, const std::string& reference) {
    ensure_curl_initialised();
    UrlHandle u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return fail(invalid(base));
    if (reference.find_first_of("\r\n") != std::string::npos ||
        curl_url_set(u.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK)
        return fail(invalid(reference));
    std::string out;
    if (!get_part(u.get(), CURLUPART_URL, out)) return fail(invalid(reference));
    return out;
}

std::string origin_of(const ParsedUrl& url) { return url.scheme + "://" + url.host + ":" + url.port; }

bool is_loopback_host(const std::string& host) {
    if (host == "localhost" || host == "[::1]" || host == "::1") return true;
    // 127.0.0.0/8 in dotted form only.
    if (host.rfind("127.", 0) != 0) return false;
    // A name such as "127.example.com" also starts with "127." but is turned down at its first
    // letter.
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

result<ParsedUrl> check_secure_transport(const std::string& url) {
    auto parsed = parse_http_url(url);
    if (!parsed) return parsed;
    if (parsed->scheme == "http" && !is_loopback_host(parsed->host))
        return fail("Plain http is only allowed to this machine; use https: " + url);
    return parsed;
}

result<ParsedUrl> check_http_scope(const std::vector<std::string>& allow, const std::string& url) {
    // One text serves all refusals, so a malformed URL reads the same as one outside the scope.
    const std::string refused = "url not allowed on the configured scope: " + url;
    auto parsed = parse_http_url(url);
    if (!parsed) return fail(refused);
    // Tested before the patterns, so even a pattern that matches plain http cannot open it to
    // another machine. An empty list allows nothing.
    if (parsed->scheme == "http" && !is_loopback_host(parsed->host)) return fail(refused);
    for (const auto& pattern : allow)
        if (label_matches(lower_authority(pattern), parsed->normalized)) return parsed;
    return fail(refused);
}

}  // namespace selvane
