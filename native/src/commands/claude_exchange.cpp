/*
 * Sends one conversation over HTTP with libcurl and turns what comes back into an answer text or a
 * failure text. exchange_messages drives it: it checks the key and the address, builds the body
 * and two header lists, then performs one transfer per hop and follows redirects itself. The
 * libcurl callbacks share one Transfer, which records why a transfer was stopped; transfer_failure
 * reads those flags afterwards, because libcurl's result code alone does not tell the reasons
 * apart. A reply that is not a redirect to follow goes to answer_from_reply.
 */
#include "commands/claude_exchange.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "commands/http_reason.hpp"
#include "families/net_url.hpp"

namespace selvane {
namespace {

using Clock = std::chrono::steady_clock;

// A reply larger than this is not an answer to a 1,024-token request.
constexpr std::size_t kMaxReplyBytes = 64u << 20;
constexpr int kMaxRedirects = 10;

const char* const kParseFailure = "Failed to parse response: error decoding response body";
const char* const kBuilderError = "Request failed: builder error";
const char* const kAddressRefused =
    "Request failed: the Anthropic API address is not allowed; it must be an https address "
    "(plain http only to this computer).";

// The address libcurl connected to: 127.0.0.0/8, ::1 or an IPv4-mapped 127.x.
bool is_loopback_address(const char* ip) {
    in_addr v4{};
    if (inet_pton(AF_INET, ip, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, ip, &v6) != 1) return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

// A header value may hold tab and any byte from 32 up, except DEL.
bool valid_header_value(std::string_view v) {
    // Carriage return and line feed are in the refused range, so a key cannot end its header line
    // and start another. An empty value passes.
    return std::none_of(v.begin(), v.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c <= 8 || (c >= 10 && c <= 31) || c == 127;
    });
}

// Whole seconds are written as such, anything else in milliseconds: 1000 gives "1 second", 30000
// "30 seconds", 1500 "1500 ms".
std::string describe_duration(long ms) {
    if (ms % 1000 != 0) return std::to_string(ms) + " ms";
    const long s = ms / 1000;
    return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

// What one transfer (one hop) has seen so far; the callbacks fill it in.
struct Transfer {
    CURL* handle = nullptr;
    std::string body;
    unsigned status = 0;        // status of the response head being read
    bool head_arrived = false;  // a final (non-1xx) head has arrived
    bool connected = false;
    bool loopback_only = false;
    bool peer_refused = false;
    bool too_large = false;
    bool idle_expired = false;
    bool cancelled = false;
    long idle_ms = 0;
    Clock::time_point last_activity;
    curl_off_t seen_up = 0, seen_down = 0;
    const std::atomic<bool>* cancel = nullptr;

    // Clears what the last hop saw but keeps the settings (handle, loopback_only, idle_ms,
    // cancel), which hold for the whole exchange. Without it a redirect's body would stay in front
    // of the next reply.
    void reset() {
        body.clear();
        status = 0;
        head_arrived = connected = peer_refused = too_large = idle_expired = cancelled = false;
        seen_up = seen_down = 0;
        last_activity = Clock::now();
    }
};

// libcurl hands over one header line per call, without a terminating null, hence the view with an
// explicit length. Returning anything but that length would make the transfer fail.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t len = size * count;
    std::string_view line(data, len);
    t.last_activity = Clock::now();
    // One transfer can bring several heads, such as a 100 before the 200, so each status line
    // starts the count afresh.
    if (line.rfind("HTTP/", 0) == 0) {
        t.head_arrived = false;
        t.status = 0;
        const auto sp = line.find(' ');
        if (sp != std::string_view::npos) {
            // Reads at most three digits after the first space: "HTTP/1.1 200 OK" gives 200. A
            // line without digits leaves the status at 0.
            for (size_t i = sp + 1; i < line.size() && i < sp + 4 && line[i] >= '0' && line[i] <= '9'; ++i)
                t.status = t.status * 10 + static_cast<unsigned>(line[i] - '0');
        }
    } else if (line == "\r\n" || line == "\n") {
        // The blank line ends a head. After a 1xx status another head follows, so that one does
        // not count as arrived.
        if (t.status >= 200) t.head_arrived = true;
    }
    return len;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t len = size * count;
    t.last_activity = Clock::now();
    // Tested before appending, so the stored body never grows past the limit. Returning 0 for a
    // non-empty block makes libcurl stop with a write error.
    if (t.body.size() + len > kMaxReplyBytes) {
        t.too_large = true;
        return 0;
    }
    t.body.append(data, len);
    return len;
}

// Called once the connection (TCP and TLS) stands, just before the request goes out.
int on_connected(void* user, char* primary_ip, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    // Checks the address really connected to, because a name such as "localhost" is turned into an
    // address only during the transfer. Aborting here happens before the request, so the key
    // header has not been sent yet.
    if (t.loopback_only && !is_loopback_address(primary_ip ? primary_ip : "")) {
        t.peer_refused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    t.connected = true;
    t.last_activity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// libcurl calls this often while bytes move and about once a second while idle.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto& t = *static_cast<Transfer*>(user);
    // Looked at first on each call, so cancelling also works while the connection is still being
    // made. A non-zero return makes libcurl give up; the flag later tells this stop from the idle
    // one.
    if (t.cancel && t.cancel->load()) {
        t.cancelled = true;
        return 1;
    }
    const auto now = Clock::now();
    if (!t.connected || up != t.seen_up || down != t.seen_down) {
        t.seen_up = up;
        t.seen_down = down;
        // Until the connection stands, the idle clock is held at the present moment. Time spent
        // connecting is therefore limited by the connect time-out alone.
        if (!t.connected) t.last_activity = now;
        return 0;
    }
    if (now - t.last_activity >= std::chrono::milliseconds(t.idle_ms)) {
        t.idle_expired = true;
        return 1;
    }
    return 0;
}

// Owns a libcurl header list. libcurl keeps only the pointer, so the object must outlive the
// transfers that use it; copying is forbidden because two owners would free the same list.
struct HeaderList {
    curl_slist* list = nullptr;
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() {
        // The list holds copies of the key: overwrite them before they are freed.
        for (curl_slist* n = list; n; n = n->next)
            if (n->data) sodium_memzero(n->data, std::strlen(n->data));
        curl_slist_free_all(list);
    }
    bool add(const std::string& line) {
        // On failure curl_slist_append returns null and leaves the old list as it was. Assigning
        // the result straight to `list` would lose the entries, and with them the chance to wipe
        // the key.
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) return false;
        list = grown;
        return true;
    }
};

// The three request headers in their order; `with_body` adds the content type.
bool fill_headers(HeaderList& headers, const std::string& api_key, bool with_body) {
    // "name;" is libcurl's way of sending a header whose value is empty.
    std::string key_line = api_key.empty() ? std::string("x-api-key;") : "x-api-key: " + api_key;
    bool ok = headers.add(key_line);
    // The list has its own copy of the line by now. The wipe comes before `ok` is looked at, so it
    // also happens when adding failed.
    sodium_memzero(key_line.data(), key_line.size());
    ok = ok && headers.add(std::string("anthropic-version: ") + kAnthropicVersion);
    if (with_body) ok = ok && headers.add("content-type: application/json");
    // No "Expect: 100-continue" round trip for larger bodies.
    return ok && headers.add("Expect:");
}

std::string sending_failed(const std::string& url, const std::string& detail = {}) {
    std::string text = "Request failed: error sending request for url (" + url + ")";
    if (!detail.empty()) text += ": " + detail;
    return text;
}

std::string redirect_failed(const std::string& url, const std::string& detail) {
    return "Request failed: error following redirect for url (" + url + "): " + detail;
}

// The order of the tests matters. Flags set by the callbacks come first, as they name the exact
// cause of an abort; an idle stop in the middle of a body is thus reported as idle, not as a parse
// failure. The result code is used only for the connect time-out.
std::string transfer_failure(CURLcode rc, const Transfer& t, const std::string& url,
                             const ClaudeSettings& settings) {
    if (t.cancelled) return sending_failed(url, "the application is closing");
    if (t.idle_expired)
        return sending_failed(url,
                              "the server sent no data for " + describe_duration(settings.idle_timeout_ms));
    if (t.peer_refused) return sending_failed(url, "plain http is only allowed to this computer");
    if (rc == CURLE_OPERATION_TIMEDOUT && !t.head_arrived)
        return sending_failed(url,
                              "connecting timed out after " + describe_duration(settings.connect_timeout_ms));
    if (t.head_arrived) return kParseFailure;  // the body broke off (or was far too large)
    return sending_failed(url);
}

// Other 3xx statuses, such as 300 and 304, are handled as ordinary replies and end up as an "API
// error".
bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Accepts only a positive decimal number that fills the whole text: "500" gives 500, while "30s",
// "0", "-5" and an empty or unset variable give the fallback.
long env_long(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (end && *end == '\0' && n > 0) ? n : fallback;
}

}  // namespace

ClaudeSettings ClaudeSettings::from_env() {
    ClaudeSettings s;
    if (const char* base = std::getenv("SELVANE_ANTHROPIC_BASE_URL"); base && *base) s.base_url = base;
    // Here 0 stands for "not given", so the two separate defaults stay unless a usable value was
    // found.
    const long timeout = env_long("SELVANE_ANTHROPIC_TIMEOUT_MS", 0);
    if (timeout > 0) s.connect_timeout_ms = s.idle_timeout_ms = timeout;
    return s;
}

std::string build_request_body(const ClaudeRequest& request) {
    // json objects keep their members sorted by name, nested ones included.
    json body = json::object();
    body["max_tokens"] = kClaudeMaxTokens;
    body["messages"] = request.messages;
    body["model"] = kClaudeModel;
    body["system"] = request.system;
    // Indent -1 gives the compact form. Invalid UTF-8 in the conversation is replaced; with the
    // default handler dump would throw instead.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

result<std::string> answer_from_reply(unsigned status, std::string_view body) {
    // One JSON document, optionally followed by white space; a byte-order mark is not JSON.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") return fail(kParseFailure);
    // Exceptions are off, so broken text comes back as a discarded value. Because this precedes
    // the status test, a 502 carrying an HTML page gives the parse failure, not "API error 502".
    const json reply = json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (reply.is_discarded()) return fail(kParseFailure);

    if (status >= 200 && status <= 299) {
        if (reply.is_object()) {
            // Only the first block counts: {"content":[{"text":"Hi"},{"text":"there"}]} gives
            // "Hi". A 2xx reply without such a text is still a success, with an empty answer.
            const auto content = reply.find("content");
            if (content != reply.end() && content->is_array() && !content->empty() &&
                content->front().is_object()) {
                const auto text = content->front().find("text");
                if (text != content->front().end() && text->is_string()) return text->get<std::string>();
            }
        }
        return std::string();
    }

    // Stays in place when the reply lacks a string at error.message. A 401 whose message is "bad
    // key" reads "API error 401 Unauthorized: bad key".
    std::string message = "Unknown error";
    if (reply.is_object()) {
        const auto error = reply.find("error");
        if (error != reply.end() && error->is_object()) {
            const auto m = error->find("message");
            if (m != error->end() && m->is_string()) message = m->get<std::string>();
        }
    }
    return fail("API error " + std::to_string(status) + " " + std::string(reason_phrase(status)) + ": " +
                message);
}

result<std::string> exchange_messages(const ClaudeRequest& request, const ClaudeSettings& settings,
                                      const std::atomic<bool>* cancel) {
    // Refused before any connection is made, so a key with control characters never reaches a
    // header line.
    if (!valid_header_value(request.api_key)) return fail(kBuilderError);
    ensure_curl_initialised();

    std::string base = settings.base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string url = base + "/v1/messages";
    const auto parsed = parse_http_url(url);  // refuses other schemes and user info
    if (!parsed) return fail(kAddressRefused);
    // Kept from the first address and compared with every redirect target below.
    const std::string origin = origin_of(*parsed);
    const bool plain_http = parsed->scheme == "http";
    if (plain_http && !is_loopback_host(parsed->host)) return fail(kAddressRefused);

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) return fail("Request failed: the HTTP client could not be started.");
    CURL* h = handle.get();

    const std::string body = build_request_body(request);
    // Both lists are built up front, so running out of memory is noticed before anything is sent.
    // The second has no content type and serves the hops that turn into a GET.
    HeaderList post_headers, get_headers;
    if (!fill_headers(post_headers, request.api_key, true) ||
        !fill_headers(get_headers, request.api_key, false))
        return fail(kBuilderError);

    Transfer t;
    t.handle = h;
    t.loopback_only = plain_http;
    t.idle_ms = settings.idle_timeout_ms;
    t.cancel = cancel;

    curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
    // Keeps libcurl from using signals for its time-outs; signals act on the whole process, and
    // this function may run on any thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked and followed below
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, plain_http ? "http" : "https");
    if (plain_http) curl_easy_setopt(h, CURLOPT_PROXY, "");  // loopback never goes through a proxy
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, settings.connect_timeout_ms);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, post_headers.list);
    // libcurl does not copy the posted bytes, so `body` must stay alive and unchanged until the
    // last hop. The size is given separately so that libcurl need not measure the text.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, on_connected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // libcurl calls on_progress only when this is 0; without it neither cancelling nor the idle
    // limit would work.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    // Hop 0 is the first request. Ten redirects are followed, so at most eleven requests go out; a
    // redirect answering hop 10 is refused.
    for (int hop = 0;; ++hop) {
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        t.reset();
        const CURLcode rc = curl_easy_perform(h);
        if (rc != CURLE_OK) return fail(transfer_failure(rc, t, url, settings));

        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        char* target = nullptr;
        // A redirect status without a target, as when the Location header is missing, is not
        // followed and falls through to answer_from_reply.
        if (is_followed_redirect(status) &&
            curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) {
            // The key header goes only where the first request went.
            const auto next = parse_http_url(target);
            if (!next || origin_of(*next) != origin)
                return fail(
                    redirect_failed(url, "the server redirected to another address, which is not followed"));
            if (hop >= kMaxRedirects) return fail(redirect_failed(url, "too many redirects"));
            // `target` is libcurl's own memory, so it is copied before the handle is used again.
            url = target;
            // These three go on as a GET without a body, and the headers must change with it. 307
            // and 308 leave the handle alone, so the same method, body and headers are sent again.
            if (status == 301 || status == 302 || status == 303) {
                curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
                curl_easy_setopt(h, CURLOPT_HTTPHEADER, get_headers.list);
            }
            continue;
        }
        return answer_from_reply(static_cast<unsigned>(status), t.body);
    }
}

}  // namespace selvane
