/*
 * Answers the named server functions and provides the blocking libcurl POST that one of them uses.
 * The dispatcher picks a handler by name; each handler first requires a signed-in caller, then
 * checks the JSON body, and only then touches the database or the network. Failures come back as a
 * JSON object with a single error text, and upstream trouble is reported as 502. No state is kept
 * between requests.
 */
#include "functions_api.hpp"

#include <curl/curl.h>

#include <map>

#include "api_common.hpp"

namespace cloud {

using nlohmann::json;

namespace {

// libcurl calls this for each piece of the reply, which isn't NUL-terminated. Returning a count
// other than the one offered aborts the transfer, so a reply above 64 MiB surfaces as an error in
// post_json.
size_t collect(char* data, size_t size, size_t n, void* out) {
    auto* s = static_cast<std::string*>(out);
    if (s->size() + size * n > 64u * 1024 * 1024) return 0;  // reply cap
    s->append(data, size * n);
    return size * n;
}

Response fn_error(int status, const std::string& msg) { return Response::json(status, json{{"error", msg}}); }

// Answers either the caller or a finished 401 that the handler returns unchanged. The role must be
// exactly authenticated, so tokens with role anon or service_role are refused as well.
std::variant<Caller, Response> signed_in(const Request& req, const Services& s) {
    auto c = caller_from(req, s.cfg);
    if (!c) return fn_error(401, "Invalid JWT");
    if (c->role != "authenticated") return fn_error(401, "Sign in to use this function.");
    return *c;
}

Response security_alert(const Request& req, Services& s) {
    auto who = signed_in(req, s);
    if (auto* r = std::get_if<Response>(&who)) return *r;
    // An empty body is read as an empty object, so it fails below with the unknown event message
    // rather than as malformed JSON.
    auto body = json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
    if (!body.is_object()) return fn_error(400, "The body must be a JSON object.");
    std::string event = body.value("event", "");
    if (event != "sign_in") return fn_error(400, "Unknown security event.");
    // The device is optional: a missing or non-string value is recorded as an empty string.
    std::string device = body.contains("device_id") && body["device_id"].is_string() ? body["device_id"].get<std::string>() : "";
    if (device.size() > 100) device.resize(100);
    json payload{{"device_id", device}, {"user_agent", req.header("user-agent").substr(0, 300)}};
    // The connection is taken after the input checks, so a rejected request doesn't occupy one
    // from the pool. Failing to get one answers 503.
    auto lease = s.pool.acquire();
    if (auto* msg = std::get_if<std::string>(&lease)) return fn_error(503, *msg);
    auto& c = std::get<PgPool::Lease>(lease);
    // Values travel as parameters and are cast by the database. The stored event is prefixed, here
    // security_alert.sign_in.
    auto r = c->exec("INSERT INTO auth.audit_log_entries (user_id, event, payload, ip) VALUES ($1::uuid, $2, $3::jsonb, $4)",
                     {std::get<Caller>(who).user_id, "security_alert." + event, payload.dump(), req.peer});
    if (auto* e = std::get_if<PgError>(&r)) {
        // The database's message goes to the log, while the client gets a general text.
        std::fprintf(stderr, "[functions] security alert not recorded: %s\n", e->message.c_str());
        return fn_error(500, "The alert could not be recorded.");
    }
    return Response::json(200, json{{"ok", true}});
}

// A line break in the value would end the header and begin another. Tab is allowed. The loop
// variable is unsigned so that bytes from 0x80 up don't turn negative and fail the test against
// 32.
bool valid_header_value(const std::string& v) {
    for (unsigned char c : v)
        if ((c < 32 && c != '\t') || c == 127) return false;
    return true;
}

Response claude_proxy(const Request& req, Services& s) {
    auto who = signed_in(req, s);
    if (auto* r = std::get_if<Response>(&who)) return *r;
    auto body = json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
    if (!body.is_object() || !body.contains("request") || !body["request"].is_object())
        return fn_error(400, "The request is missing.");
    auto& in = body["request"];
    if (!in.contains("api_key") || !in["api_key"].is_string() || in["api_key"].get<std::string>().empty())
        return fn_error(400, "No API key set. Add your Anthropic key in Settings.");
    if (!in.contains("messages") || !in["messages"].is_array()) return fn_error(400, "The messages must be a list.");
    std::string key = in["api_key"].get<std::string>();
    // The key becomes part of a header line below, so it's checked before any request is built.
    if (!valid_header_value(key)) return fn_error(400, "Request failed: builder error");
    std::string model = in.contains("model") && in["model"].is_string() ? in["model"].get<std::string>() : "claude-sonnet-4-6";
    if (model.empty() || model.size() > 100) model = "claude-sonnet-4-6";
    // A missing or non-integer value falls back to 1024, and the result is clamped: 0 becomes 1,
    // and 9000 becomes 4096 with the default cap.
    long long max_tokens = in.contains("max_tokens") && in["max_tokens"].is_number_integer() ? in["max_tokens"].get<long long>() : 1024;
    if (max_tokens < 1) max_tokens = 1;
    if (max_tokens > s.cfg.max_tokens_cap) max_tokens = s.cfg.max_tokens_cap;
    // The outgoing body is built from these four fields alone, so other fields of the request, the
    // key among them, are not passed on in it.
    json out{{"max_tokens", max_tokens},
             {"messages", in["messages"]},
             {"model", model},
             {"system", in.contains("system") && in["system"].is_string() ? in["system"].get<std::string>() : ""}};
    // Trailing slashes are removed so that the joined path doesn't get a double slash.
    std::string url = s.cfg.anthropic_base_url;
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += "/v1/messages";
    // Blocks the calling thread for up to 300 seconds.
    auto reply = post_json(url, {"x-api-key: " + key, "anthropic-version: 2023-06-01", "content-type: application/json"},
                           out.dump(), 300);
    if (!reply.error.empty()) {
        std::fprintf(stderr, "[functions] claude-proxy: the Messages API could not be reached\n");
        return fn_error(502, "Request failed: error sending request for url (" + url + ")");
    }
    // Parsing comes before the status check, so an error reply that isn't JSON is reported as a
    // parse failure, without its status.
    auto parsed = json::parse(reply.body, nullptr, false);
    if (parsed.is_discarded()) return fn_error(502, "Failed to parse response: error decoding response body");
    if (reply.status < 200 || reply.status > 299) {
        // Stays in place unless the reply carries error.message as a string. Status 429 with the
        // message "slow down" gives "API error 429 Too Many Requests: slow down", sent with status
        // 502.
        std::string msg = "Unknown error";
        if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_object() &&
            parsed["error"].contains("message") && parsed["error"]["message"].is_string())
            msg = parsed["error"]["message"].get<std::string>();
        std::fprintf(stderr, "[functions] claude-proxy: the Messages API answered %ld\n", reply.status);
        return fn_error(502, "API error " + std::to_string(reply.status) + " " +
                                 reason_phrase(static_cast<int>(reply.status)) + ": " + msg);
    }
    // Just the first content block is read. If it has no text, the answer is still 200 with an
    // empty string.
    std::string text;
    if (parsed.is_object() && parsed.contains("content") && parsed["content"].is_array() && !parsed["content"].empty() &&
        parsed["content"][0].is_object() && parsed["content"][0].contains("text") && parsed["content"][0]["text"].is_string())
        text = parsed["content"][0]["text"].get<std::string>();
    return Response::json(200, json{{"content", text}});
}

}  // namespace

// A non-empty error means no complete reply arrived; status then stays 0 and body may hold a part
// of it. An HTTP error status is not an error here, so callers must check both.
Outgoing post_json(const std::string& url, const std::vector<std::string>& headers, const std::string& body,
                   long timeout_s) {
    Outgoing out;
    CURL* c = curl_easy_init();
    if (!c) {
        out.error = "no client";
        return out;
    }
    curl_slist* list = nullptr;
    for (auto& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    // libcurl keeps this pointer without copying, so body must live until the transfer ends. The
    // explicit size lets it contain NUL bytes. Setting the fields also makes the request a POST.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &out.body);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeout_s);
    // Keeps libcurl from using signals for timeouts, which isn't suitable in a process with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A redirect is returned as its 3xx status instead of being followed, so the headers, which
    // may carry a key, go to the given URL alone.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
#if LIBCURL_VERSION_NUM >= 0x075500
    // The string form of this option exists from libcurl 7.85.0, which the version test above
    // checks.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
#endif
    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK)
        out.error = curl_easy_strerror(rc);
    else
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
    // The handle refers to the list during the transfer, so it's freed only afterwards.
    curl_slist_free_all(list);
    curl_easy_cleanup(c);
    return out;
}

std::string reason_phrase(int status) {
    // Built once, on the first call. It lists error statuses only, so a 302 also gets the fallback
    // text.
    static const std::map<int, std::string> phrases = {
        {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {408, "Request Timeout"}, {409, "Conflict"},
        {413, "Payload Too Large"}, {415, "Unsupported Media Type"}, {422, "Unprocessable Entity"},
        {429, "Too Many Requests"}, {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {504, "Gateway Timeout"}};
    auto it = phrases.find(status);
    return it == phrases.end() ? "<unknown status code>" : it->second;
}

Response handle_functions(const Request& req, const std::string& name, Services& s) {
    // The method is tested before the name, so a GET to an unknown function answers 405, not 404.
    if (req.method != "POST") return fn_error(405, "Functions are called with POST.");
    if (name == "notify-security-alert") return security_alert(req, s);
    if (name == "claude-proxy") return claude_proxy(req, s);
    return fn_error(404, "Function not found");
}

}  // namespace cloud
