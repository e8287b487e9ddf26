/*
 * Performs HTTP requests for the page through libcurl, with one thread for each request. "fetch"
 * checks the configuration, starts a Transfer and answers with its id; the page then asks for the
 * response head with "fetch_send" and for the body piece by piece with "fetch_read_body". The
 * transfer thread and the page's calls meet in state guarded by the Transfer's mutex: whichever
 * side comes first leaves data or a parked reply for the other. A full body buffer holds the
 * transfer back until the page reads. Redirects are followed by hand, so each target passes the
 * scope check before it is requested.
 */
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "app/context.hpp"
#include "commands/http_reason.hpp"
#include "families/families.hpp"
#include "families/http_family.hpp"
#include "families/net_url.hpp"
#include "families/thread_set.hpp"

namespace selvane {
namespace {

using Clock = std::chrono::steady_clock;
using Header = std::pair<std::string, std::string>;

// A request that has passed parse_client_config: the method is in upper case and the URL is in
// scope. Transfer::run relies on both.
struct RequestSpec {
    std::string method;
    ParsedUrl url;
    std::vector<Header> headers;
    std::optional<std::string> body;
};

// Accepts the characters HTTP allows in a method or header name. Spaces, colons and line breaks
// fail, as they would change the shape of the request.
bool is_token(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        if (std::isalnum(c)) continue;
        if (std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos)
            return false;
    }
    return true;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// 1000 gives "1 second", 30000 gives "30 seconds" and 1500 gives "1.5 seconds".
std::string seconds_text(long ms) {
    char buf[32];
    if (ms % 1000 == 0)
        std::snprintf(buf, sizeof buf, "%ld", ms / 1000);
    else
        std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(ms) / 1000.0);
    return std::string(buf) + (ms == 1000 ? " second" : " seconds");
}

// The server's own reason phrase, or (HTTP/2 sends none) the registered one.
std::string status_text(long status, const std::string& sent) {
    if (!sent.empty()) return sent;
    // A code without a registered phrase comes back as a marker text, which must not reach the
    // page as if it were a phrase.
    const std::string_view phrase = reason_phrase(static_cast<unsigned>(status));
    return phrase == "<unknown status code>" ? std::string() : std::string(phrase);
}

// Stops at the first problem, before anything is sent. A null method, header set or body counts as
// absent, while `url` must be a text.
result<RequestSpec> parse_client_config(const json& cfg, const std::vector<std::string>& allow) {
    if (!cfg.is_object()) return fail(invalid_args("fetch", "clientConfig", invalid_type(cfg, "a map")));
    RequestSpec spec;
    spec.method = "GET";
    if (auto m = cfg.find("method"); m != cfg.end() && !m->is_null()) {
        if (!m->is_string() || !is_token(m->get<std::string>()))
            return fail("The request method is not valid: " + m->dump());
        spec.method = m->get<std::string>();
        // run() compares the method with "GET", "HEAD" and "POST", so "get" has to become "GET"
        // here.
        std::transform(spec.method.begin(), spec.method.end(), spec.method.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
    auto u = cfg.find("url");
    if (u == cfg.end() || !u->is_string())
        return fail(invalid_args("fetch", "clientConfig", "missing field `url`"));
    auto scoped = check_http_scope(allow, u->get<std::string>());
    if (!scoped) return scoped.take_error();
    spec.url = *scoped;

    // Serves both header shapes below. A bad name or value fails the whole request, whereas a
    // managed name is quietly left out.
    auto add_header = [&](const json& name, const json& value) -> result<void> {
        if (!name.is_string() || !value.is_string() || !is_token(name.get<std::string>()))
            return fail("A request header is not valid: " + name.dump());
        const std::string& v = value.get_ref<const std::string&>();
        // The length 3 is spelled out because the text itself contains a NUL, at which it would
        // otherwise end. A line break in a value could begin another header.
        if (v.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            return fail("The value of request header " + name.get<std::string>() + " contains a line break.");
        // The transfer sets these itself from the URL and the body.
        static const char* managed[] = {"host", "content-length", "transfer-encoding", "connection"};
        const std::string key = lower(name.get<std::string>());
        for (const char* m : managed)
            if (key == m) return {};
        spec.headers.emplace_back(name.get<std::string>(), v);
        return {};
    };
    if (auto h = cfg.find("headers"); h != cfg.end() && !h->is_null()) {
        // The list form can repeat a name and keeps its order; the object form holds each name
        // once.
        if (h->is_array()) {
            for (const auto& pair : *h) {
                if (!pair.is_array() || pair.size() != 2)
                    return fail("Request headers must be [name, value] pairs.");
                if (auto r = add_header(pair[0], pair[1]); !r) return r.take_error();
            }
        } else if (h->is_object()) {
            for (auto it = h->begin(); it != h->end(); ++it)
                if (auto r = add_header(json(it.key()), it.value()); !r) return r.take_error();
        } else {
            return fail("Request headers must be [name, value] pairs.");
        }
    }
    if (auto d = cfg.find("data"); d != cfg.end() && !d->is_null()) {
        if (d->is_string()) {
            spec.body = d->get<std::string>();
        } else if (d->is_array()) {
            std::string body;
            body.reserve(d->size());
            for (const auto& b : *d) {
                // Each element becomes one raw byte: [72, 105] is sent as "Hi", while 256, -1 or
                // 1.5 fails the request.
                if (!b.is_number_integer() || b.get<long long>() < 0 || b.get<long long>() > 255)
                    return fail("The request body must be a text or a list of byte values.");
                body.push_back(static_cast<char>(b.get<int>()));
            }
            spec.body = std::move(body);
        } else {
            return fail("The request body must be a text or a list of byte values.");
        }
    }
    return spec;
}

// Empties the waiter before answering, so a reply is used once at most, and does nothing for an
// empty one, so callers need not test first. Callers release mu_ beforehand, which keeps the lock
// from being held while the reply is answered.
void deliver(std::optional<Reply>& reply, Answer a) {
    if (!reply) return;
    Reply r = std::move(*reply);
    reply.reset();
    if (!a.ok)
        r.reject(a.error);
    else if (auto* b = std::get_if<bytes>(&a.value))
        r.resolve_bytes(std::move(*b));
    else
        r.resolve(std::get<json>(std::move(a.value)));
}

// One request: its transfer thread fills the body buffer, the page's
// fetch_read_body calls drain it.
class Transfer {
public:
    Transfer(std::uint64_t rid, RequestSpec spec, const HttpOptions& options, std::vector<std::string> allow,
             std::function<void()> on_final)
        : rid_(rid),
          spec_(std::move(spec)),
          opt_(options),
          allow_(std::move(allow)),
          on_final_(std::move(on_final)) {}

    void run();

    // Answers at once when the head or a failure is known, and otherwise parks the reply for
    // publish_head or end. One reply can be parked at a time, but a head that has arrived may be
    // asked for again. After a head failure nothing can follow, so the request is dropped.
    void await_head(Reply reply) {
        std::optional<Reply> r(std::move(reply));
        std::unique_lock lk(mu_);
        if (head_) return unlock_and(lk, r, Answer::resolve(*head_));
        if (head_error_) {
            unlock_and(lk, r, Answer::reject(*head_error_));
            return on_final_();
        }
        if (send_waiter_) return unlock_and(lk, r, Answer::reject(busy("response")));
        send_waiter_ = std::move(r);
    }

    // Gives out whatever is buffered, even less than a full chunk, and parks the reply only when
    // there are no bytes, no end and no error to report.
    void read_body(Reply reply) {
        std::optional<Reply> r(std::move(reply));
        std::unique_lock lk(mu_);
        if (read_waiter_) return unlock_and(lk, r, Answer::reject(busy("body")));
        if (!buffer_.empty() || finished_ || body_error_ || head_error_) {
            bool final_answer = false;
            Answer a = take_chunk_locked(final_answer);
            lk.unlock();
            // The chunk may have made room, so an on_body held at buffer_limit has to look again.
            cv_.notify_all();
            deliver(r, std::move(a));
            if (final_answer) on_final_();
            return;
        }
        read_waiter_ = std::move(r);
    }

    // Answers both parked replies straight away; the transfer thread sees the flag later, in
    // on_body or on_progress. Taking the replies under the lock keeps end() from answering them a
    // second time.
    void cancel() {
        std::optional<Reply> send, read;
        {
            std::lock_guard lk(mu_);
            cancelled_ = true;
            send = std::move(send_waiter_);
            read = std::move(read_waiter_);
            // A moved-from optional still counts as holding a value, so without the reset a spent
            // reply would look like a waiter.
            send_waiter_.reset();
            read_waiter_.reset();
        }
        cv_.notify_all();
        deliver(send, Answer::reject("The request was cancelled."));
        deliver(read, Answer::reject("The request was cancelled."));
    }

private:
    // The state of one exchange, replaced for each redirect followed. libcurl runs its callbacks
    // inside curl_easy_perform, so only the transfer thread touches this and it needs no lock.
    struct Hop {
        long status = 0;
        std::string reason;
        std::vector<Header> headers;
        std::string location;
        bool redirect = false;
        bool connected = false;
        bool idle_timed_out = false;
        Clock::time_point last_activity = Clock::now();
        CURL* easy = nullptr;
    };

    std::string busy(const char* what) const {
        return "The " + std::string(what) + " of request " + std::to_string(rid_) +
               " is already being awaited.";
    }

    void unlock_and(std::unique_lock<std::mutex>& lk, std::optional<Reply>& r, Answer a) {
        lk.unlock();
        deliver(r, std::move(a));
    }

    // Called with mu_ held and something to answer.
    Answer take_chunk_locked(bool& final_answer) {
        // Buffered bytes go out before an error, so the page receives what arrived before the
        // transfer broke.
        if (buffer_.empty() && (body_error_ || head_error_)) {
            final_answer = true;
            return Answer::reject(body_error_ ? *body_error_ : *head_error_);
        }
        const std::size_t n = std::min(buffer_.size(), opt_.chunk_limit);
        bytes out(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
        // The last byte of each answer is a flag, not data: 1 marks the final chunk. With 5 bytes
        // left, a chunk_limit of 3 and the transfer finished, the page gets 3 bytes and a 0, then
        // 2 bytes and a 1. An empty body gives just the 1.
        final_answer = buffer_.empty() && finished_ && !body_error_;
        out.push_back(final_answer ? 1 : 0);
        return Answer::resolve_bytes(std::move(out));
    }

    void publish_head(const Hop& hop, const std::string& url) {
        json headers = json::array();
        for (const auto& [k, v] : hop.headers) headers.push_back(json::array({k, v}));
        json head = {{"status", hop.status},
                     {"statusText", status_text(hop.status, hop.reason)},
                     {"url", url},
                     {"headers", std::move(headers)},
                     {"rid", rid_}};
        std::optional<Reply> r;
        {
            // Storing the head and taking the waiter under one lock means that a "fetch_send"
            // arriving now either finds the head or is answered here.
            std::lock_guard lk(mu_);
            head_ = head;
            r = std::move(send_waiter_);
            send_waiter_.reset();
        }
        deliver(r, Answer::resolve(std::move(head)));
    }

    // Records the outcome and answers replies that would otherwise wait for ever. A failure before
    // the head reaches both "fetch_send" and body reads; a later one reaches body reads only.
    // on_final_ may run twice here, which is harmless because forget() ignores an id already gone.
    void end(std::optional<std::string> error) {
        std::optional<Reply> send, read;
        Answer read_answer;
        bool final_answer = false;
        {
            std::lock_guard lk(mu_);
            finished_ = true;
            if (error) {
                if (head_)
                    body_error_ = error;
                else
                    head_error_ = error;
            } else if (!head_) {
                // A transfer can succeed for libcurl without a head having been published, so this
                // case needs an error of its own.
                head_error_ = "The server at " + origin_of(spec_.url) + " sent no response.";
            }
            if (head_error_) {
                send = std::move(send_waiter_);
                send_waiter_.reset();
            }
            // A parked read means the buffer is empty, as on_body serves the waiter when bytes
            // arrive. What it gets here is therefore the end flag or the error.
            if (read_waiter_) {
                read = std::move(read_waiter_);
                read_waiter_.reset();
                read_answer = take_chunk_locked(final_answer);
            }
        }
        if (send) {
            deliver(send, Answer::reject(*head_error_));
            on_final_();
        }
        if (read) {
            deliver(read, std::move(read_answer));
            if (final_answer) on_final_();
        }
    }

    static size_t on_header(char* data, size_t size, size_t n, void* self_ptr);
    static size_t on_body(char* data, size_t size, size_t n, void* self_ptr);
    static int on_progress(void* self_ptr, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int on_connected(void* self_ptr, char*, char*, int, int);

    const std::uint64_t rid_;
    RequestSpec spec_;
    HttpOptions opt_;
    std::vector<std::string> allow_;
    std::function<void()> on_final_;
    std::string current_url_;
    Hop hop_;

    // Guards the members below, which the page's calls and the transfer thread share. cv_ signals
    // room in buffer_ or a cancel.
    std::mutex mu_;
    std::condition_variable cv_;
    std::optional<json> head_;
    std::optional<std::string> head_error_, body_error_;
    // Bytes received but not yet read. on_body tests the limit after appending, so this can exceed
    // buffer_limit by one delivery.
    std::vector<std::uint8_t> buffer_;
    bool finished_ = false;
    bool cancelled_ = false;
    std::optional<Reply> send_waiter_, read_waiter_;
};

// libcurl passes one complete line per call, including the status line and the blank line that
// ends the headers. Returning anything but the full length would abort the transfer.
size_t Transfer::on_header(char* data, size_t size, size_t n, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    Hop& hop = self->hop_;
    hop.last_activity = Clock::now();
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A status line starts a new response, so whatever an interim one left behind is cleared.
    // "HTTP/1.1 404 Not Found" gives status 404 and the reason "Not Found"; without text after the
    // code the reason stays empty.
    if (line.rfind("HTTP/", 0) == 0) {
        hop.headers.clear();
        hop.location.clear();
        hop.reason.clear();
        auto sp = line.find(' ');
        hop.status = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
        auto sp2 = sp == std::string::npos ? std::string::npos : line.find(' ', sp + 1);
        if (sp2 != std::string::npos) hop.reason = line.substr(sp2 + 1);
        return size * n;
    }
    if (line.empty()) {
        if (hop.status >= 100 && hop.status < 200) return size * n;  // interim response
        static const long redirects[] = {301, 302, 303, 307, 308};
        // A redirect status without a Location is published like any other response. A real
        // redirect is not, since run() still has to decide whether to follow it.
        if (!hop.location.empty() &&
            std::find(std::begin(redirects), std::end(redirects), hop.status) != std::end(redirects)) {
            hop.redirect = true;
        } else {
            self->publish_head(hop, self->current_url_);
        }
        return size * n;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos) return size * n;
    std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    // For a value of blanks alone the search finds nothing and returns npos, and erase then clears
    // the whole value.
    value.erase(0, value.find_first_not_of(" \t"));
    if (lower(name) == "location") hop.location = value;
    hop.headers.emplace_back(std::move(name), std::move(value));
    return size * n;
}

// A return value short of `len` makes curl_easy_perform fail with a write error, which run()
// expects after a redirect or a cancel.
size_t Transfer::on_body(char* data, size_t size, size_t n, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    if (self->hop_.redirect) return 0;  // a redirect's own body is not wanted
    const size_t len = size * n;
    std::optional<Reply> read;
    Answer answer;
    {
        std::unique_lock lk(self->mu_);
        if (self->cancelled_) return 0;
        self->buffer_.insert(self->buffer_.end(), reinterpret_cast<std::uint8_t*>(data),
                             reinterpret_cast<std::uint8_t*>(data) + len);
        if (self->read_waiter_) {
            read = std::move(self->read_waiter_);
            self->read_waiter_.reset();
            bool final_answer = false;
            // finished_ is set later on this same thread, so this chunk is never marked final; a
            // later read reports the end.
            answer = self->take_chunk_locked(final_answer);
        }
    }
    deliver(read, std::move(answer));
    {
        // Hold the transfer while the page has not read what is waiting.
        std::unique_lock lk(self->mu_);
        // Blocking here stops libcurl from reading the socket, which slows the server down instead
        // of letting memory grow. on_progress cannot run meanwhile, so cancel() has to wake this
        // wait itself.
        self->cv_.wait(lk,
                       [&] { return self->cancelled_ || self->buffer_.size() < self->opt_.buffer_limit; });
        if (self->cancelled_) return 0;
    }
    // The page may take longer than the idle timeout to read; restarting the clock keeps that from
    // counting as silence from the server.
    self->hop_.last_activity = Clock::now();
    return len;
}

// libcurl calls this about once a second even when no data moves, so a cancel or an idle timeout
// takes effect while the server is silent. A non-zero result aborts the transfer.
int Transfer::on_progress(void* self_ptr, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Transfer*>(self_ptr);
    {
        std::lock_guard lk(self->mu_);
        if (self->cancelled_) return 1;
    }
    Hop& hop = self->hop_;
    // Until the connection stands, the connect timeout applies instead.
    if (hop.connected &&
        Clock::now() - hop.last_activity > std::chrono::milliseconds(self->opt_.idle_timeout_ms)) {
        hop.idle_timed_out = true;
        return 1;
    }
    return 0;
}

// libcurl calls this once the connection is ready and before it sends the request, so time spent
// connecting is not counted as idle.
int Transfer::on_connected(void* self_ptr, char*, char*, int, int) {
    auto* self = static_cast<Transfer*>(self_ptr);
    self->hop_.connected = true;
    self->hop_.last_activity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// Each pass makes one exchange with a fresh handle. An accepted redirect changes the URL, and
// perhaps the method and body, and goes round again; every other outcome leaves through end(), so
// the page always gets an answer.
void Transfer::run() {
    current_url_ = spec_.url.normalized;
    std::string method = spec_.method;
    std::optional<std::string> body = spec_.body;
    const std::string origin = origin_of(spec_.url);
    for (int redirects = 0;; ++redirects) {
        hop_ = Hop{};
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
        if (!easy) return end("The HTTP client could not start a transfer.");
        CURL* e = easy.get();
        hop_.easy = e;
        char errbuf[CURL_ERROR_SIZE] = {0};
        curl_slist* list = nullptr;
        for (const auto& [k, v] : spec_.headers) list = curl_slist_append(list, (k + ": " + v).c_str());
        // A name with nothing after the colon tells libcurl to leave that header out. Otherwise it
        // may hold back a larger body while waiting for a "100 Continue".
        list = curl_slist_append(list, "Expect:");
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, &curl_slist_free_all);

        curl_easy_setopt(e, CURLOPT_URL, current_url_.c_str());
        // Timeouts based on signals do not suit a program with several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // The loop below follows redirects itself, because libcurl would do so without the origin
        // and scope checks.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, opt_.connect_timeout_ms);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::on_connected);
        curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
        if (method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        // Setting post fields turns a request into a POST, so a body given with GET or HEAD is not
        // sent. libcurl does not copy the bytes, so `body` must live until the transfer ends; the
        // explicit size lets it contain NULs.
        if (body && method != "GET" && method != "HEAD") {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, body->data());
        }

        const CURLcode code = curl_easy_perform(e);
        bool cancelled;
        {
            std::lock_guard lk(mu_);
            cancelled = cancelled_;
        }
        // Tested first, because a cancel also shows up as a write or abort error.
        if (cancelled) return end("The request was cancelled.");
        // on_body refuses a redirect's body, so a write error is the normal end of a redirect that
        // has one, and CURLE_OK of one that has none.
        if (hop_.redirect && (code == CURLE_OK || code == CURLE_WRITE_ERROR)) {
            auto target = resolve_url(current_url_, hop_.location);
            if (!target)
                return end("The server sent a redirect that is not a valid address: " + hop_.location);
            auto parsed = parse_http_url(*target);
            // Compared with the origin of the first request, so the page's headers are not sent to
            // a different one.
            if (!parsed || origin_of(*parsed) != origin)
                return end("The server redirected to another origin, which is not allowed: " + *target);
            if (auto scoped = check_http_scope(allow_, parsed->normalized); !scoped) return end(scoped.err());
            // With max_redirects at 2, the third redirect arrives while `redirects` is 2, and 3 >
            // 2 ends the request.
            if (redirects + 1 > opt_.max_redirects) return end("The server redirected too many times.");
            // These cases continue as a GET without the body, except that HEAD stays HEAD; 307 and
            // 308 repeat the method and body unchanged.
            if (hop_.status == 303 || ((hop_.status == 301 || hop_.status == 302) && method == "POST")) {
                if (method != "HEAD") method = "GET";
                body.reset();
            }
            current_url_ = parsed->normalized;
            continue;
        }
        if (code == CURLE_OK) return end(std::nullopt);
        // on_progress stopped the transfer, so libcurl's own code would only say that a callback
        // aborted it.
        if (hop_.idle_timed_out)
            return end("The server at " + origin + " sent nothing for " + seconds_text(opt_.idle_timeout_ms) +
                       "; the request was stopped.");
        if (code == CURLE_OPERATION_TIMEDOUT && !hop_.connected)
            return end("The connection to " + origin + " timed out after " +
                       seconds_text(opt_.connect_timeout_ms) + ".");
        const std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(code));
        if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST)
            return end("Could not connect to " + origin + ": " + detail + ".");
        return end("The request to " + origin + " failed: " + detail + ".");
    }
}

// The sign is tested before the conversion to unsigned, which would turn -1 into a huge id.
result<std::uint64_t> take_rid(const Invoke& call, const char* command) {
    auto v = take_arg(call, "rid", command);
    if (!v) return v.take_error();
    if (!(v->is_number_integer() && v->get<long long>() >= 0))
        return fail(invalid_args(command, "rid", invalid_type(*v, "a request id")));
    return v->get<std::uint64_t>();
}

// Keeps the requests by id until the page has had its last answer or cancels. mu_ guards only the
// map, and a Transfer calls forget() with its own lock released, so the two locks are never held
// together.
class HttpFamily : public Family {
public:
    explicit HttpFamily(HttpOptions options) : opt_(options) { ensure_curl_initialised(); }
    ~HttpFamily() override {
        std::map<std::uint64_t, std::shared_ptr<Transfer>> all;
        {
            std::lock_guard lk(mu_);
            all.swap(transfers_);
        }
        // The cancel wakes transfers held in on_body; without it the join could wait for a page
        // that no longer reads. mu_ is free by now, as ending threads may still call forget().
        for (auto& [rid, t] : all) t->cancel();
        threads_.join_all();
    }

    std::string name() const override { return "http"; }
    result<void> init(FamilyHost& host) override {
        allow_ = host.context.capability.http_allow;
        return {};
    }

    // False means the command belongs elsewhere and `reply` is untouched. For its own commands the
    // result is true even on an error, which goes into the reply.
    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        if (command == "fetch") {
            auto cfg = take_arg(call, "clientConfig", "fetch");
            if (!cfg) return reply.reject(cfg.err()), true;
            auto spec = parse_client_config(*cfg, allow_);
            if (!spec) return reply.reject(spec.err()), true;
            const std::uint64_t rid = next_rid_.fetch_add(1);
            auto t =
                std::make_shared<Transfer>(rid, std::move(*spec), opt_, allow_, [this, rid] { forget(rid); });
            {
                // Stored before the page learns the id, so its next call finds the request.
                std::lock_guard lk(mu_);
                transfers_[rid] = t;
            }
            // The thread owns a share of the Transfer, so forget() can drop the map's entry while
            // run() is still at work.
            threads_.spawn([t] { t->run(); });
            reply.resolve(rid);
            return true;
        }
        if (command == "fetch_send" || command == "fetch_read_body") {
            auto rid = take_rid(call, command.c_str());
            if (!rid) return reply.reject(rid.err()), true;
            auto t = find(*rid);
            if (!t) return reply.reject("There is no request with id " + std::to_string(*rid) + "."), true;
            if (command == "fetch_send")
                t->await_head(std::move(reply));
            else
                t->read_body(std::move(reply));
            return true;
        }
        if (command == "fetch_cancel" || command == "fetch_cancel_body") {
            auto rid = take_rid(call, command.c_str());
            if (!rid) return reply.reject(rid.err()), true;
            // An unknown id is not an error, since the request may have ended by itself.
            // Forgetting it first means later calls find no such request.
            if (auto t = find(*rid)) {
                forget(*rid);
                t->cancel();
            }
            reply.resolve(nullptr);
            return true;
        }
        return false;
    }

private:
    // Hands out a share of ownership, so the Transfer outlives a forget() on another thread while
    // the caller uses it.
    std::shared_ptr<Transfer> find(std::uint64_t rid) {
        std::lock_guard lk(mu_);
        auto it = transfers_.find(rid);
        return it == transfers_.end() ? nullptr : it->second;
    }
    void forget(std::uint64_t rid) {
        std::lock_guard lk(mu_);
        transfers_.erase(rid);
    }

    HttpOptions opt_;
    std::vector<std::string> allow_;
    std::atomic<std::uint64_t> next_rid_{1};
    std::mutex mu_;
    std::map<std::uint64_t, std::shared_ptr<Transfer>> transfers_;
    ThreadSet threads_;  // last: joined before the map and options go
};

// The whole text must be a positive number: "5000" gives 5000, while "5s", "0", "-1" or an empty
// value gives the fallback.
long env_ms(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    long ms = std::strtol(v, &end, 10);
    return (end && *end == '\0' && ms > 0) ? ms : fallback;
}

}  // namespace

HttpOptions http_options_from_env() {
    HttpOptions o;
    o.connect_timeout_ms = env_ms("SELVANE_HTTP_CONNECT_TIMEOUT_MS", o.connect_timeout_ms);
    o.idle_timeout_ms = env_ms("SELVANE_HTTP_IDLE_TIMEOUT_MS", o.idle_timeout_ms);
    return o;
}

FamilyPtr make_http_family(HttpOptions options) { return std::make_unique<HttpFamily>(options); }
// The environment is read once, when the family is made, so later changes do not affect it.
FamilyPtr make_http_family() { return make_http_family(http_options_from_env()); }

}  // namespace selvane
