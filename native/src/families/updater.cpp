// plugin:updater|check and download_and_install: the feed at the configured
// endpoint (format in updater_feed.hpp), a download beside the executable,
// the minisign signature checked against the configured key, and only then
// an atomic rename over the executable. plugin:process|restart starts it.
//
// The feed endpoint and key come from the deployment settings
// (SELVANE_UPDATE_URL, SELVANE_UPDATE_PUBKEY); plain http is allowed to this
// machine only. SELVANE_UPDATE_TARGET (a test setting) names the file to
// replace instead of the running executable.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "app/context.hpp"
#include "bridge/event_hub.hpp"
#include "families/families.hpp"
#include "families/minisign.hpp"
#include "families/net_url.hpp"
#include "families/thread_set.hpp"
#include "families/updater_feed.hpp"

namespace selvane {
namespace {

// 1 MiB, 1048576 bytes. check() measures before it appends, so a feed of exactly this size still
// passes and one byte more is refused.
constexpr std::size_t kFeedLimit = 1u << 20;
// 1 GiB. http_get gives it to curl for every transfer, the feed included, and curl reports a
// breach as CURLE_FILESIZE_EXCEEDED.
constexpr curl_off_t kPackageLimit = curl_off_t(1) << 30;
// Progress events are gathered up to 256 KiB, so the page is not sent one for each chunk curl
// delivers.
constexpr std::size_t kProgressStep = 256u * 1024;

// What http_get learned about the final response. content_length stays -1 when the server
// announces none, which switches off the length check at the end; received counts the bytes
// offered to on_data, a refused chunk included.
struct GetResult {
    long status = 0;
    curl_off_t content_length = -1;
    std::size_t received = 0;
};

// GET with redirects (https only, or http when the start is this machine),
// handing the body to on_data as it arrives; on_data returns false to stop.
result<GetResult> http_get(const std::string& url, const std::atomic<bool>& stop,
                           const std::function<void(const GetResult&)>& on_head,
                           const std::function<bool(const char*, std::size_t)>& on_data) {
    auto parsed = check_secure_transport(url);
    if (!parsed) return parsed.take_error();
    ensure_curl_initialised();
    // curl takes a plain function pointer, so the write callback can capture nothing and gets all
    // it needs through this one struct. It lives on this frame, which outlasts curl_easy_perform.
    struct State {
        CURL* easy;
        const std::atomic<bool>* stop;
        const std::function<void(const GetResult&)>* on_head;
        const std::function<bool(const char*, std::size_t)>* on_data;
        GetResult r;
        bool head_seen = false;
        bool refused = false;
    } st{curl_easy_init(), &stop, &on_head, &on_data, {}, false, false};
    if (!st.easy) return fail("the HTTP client could not start");
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> guard(st.easy, &curl_easy_cleanup);
    char errbuf[CURL_ERROR_SIZE] = {0};
    CURL* e = st.easy;
    curl_easy_setopt(e, CURLOPT_URL, parsed->normalized.c_str());
    // Transfers run on worker threads, where curl's use of signals for timeouts would disturb the
    // whole process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // A start over https can be redirected to https only; a start over http may move to either
    // scheme.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, parsed->scheme == "http" ? "http,https" : "https");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    // Less than 1 byte per second for 60 seconds ends the transfer. No total time limit is set, so
    // a slow but moving download may take as long as it needs.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, kPackageLimit);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &st);
    // Returning fewer bytes than were delivered makes curl abort. Stopping, a status other than
    // 200 and a refusal all end the transfer this way, so curl's code alone can't tell them apart
    // and the checks after curl_easy_perform look at the flags first.
    curl_easy_setopt(
        e, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* p) -> size_t {
            auto* s = static_cast<State*>(p);
            if (s->stop->load()) return 0;
            // By the first body chunk the redirects are done and the headers are in, so status and
            // length belong to the final response. on_head therefore runs once, ahead of the first
            // on_data.
            if (!s->head_seen) {
                s->head_seen = true;
                curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &s->r.status);
                curl_easy_getinfo(s->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &s->r.content_length);
                if (s->r.status != 200) return 0;
                (*s->on_head)(s->r);
            }
            s->r.received += size * n;
            if (!(*s->on_data)(data, size * n)) {
                s->refused = true;
                return 0;
            }
            return size * n;
        });
    const CURLcode code = curl_easy_perform(e);
    // An empty body never reaches the write callback, so the status and length are read here, and
    // an empty 200 still gets its on_head call.
    if (!st.head_seen) {
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &st.r.status);
        curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &st.r.content_length);
        if (code == CURLE_OK && st.r.status == 200) on_head(st.r);
    }
    // The order of these checks picks the message. A 404 with a body, for example, was aborted by
    // the callback and carries a curl write error, but is reported here as HTTP status 404. Status
    // 0 means that no response came, and falls through to curl's own error text.
    if (stop.load()) return fail("the app is closing");
    if (st.r.status != 0 && st.r.status != 200)
        return fail("the server answered with HTTP status " + std::to_string(st.r.status));
    if (st.refused) return fail("it is larger than allowed");
    if (code == CURLE_FILESIZE_EXCEEDED) return fail("it is larger than allowed");
    if (code == CURLE_PARTIAL_FILE && st.r.content_length >= 0)
        return fail("the download was cut short after " + std::to_string(st.r.received) + " of " +
                    std::to_string(st.r.content_length) + " bytes");
    if (code != CURLE_OK) return fail(errbuf[0] ? errbuf : curl_easy_strerror(code));
    // Catches a transfer that curl calls complete although the count differs from the announced
    // length. No content decoding is requested, so both numbers count the same bytes.
    if (st.r.content_length >= 0 && static_cast<curl_off_t>(st.r.received) != st.r.content_length)
        return fail("the download was cut short after " + std::to_string(st.r.received) + " of " +
                    std::to_string(st.r.content_length) + " bytes");
    return st.r;
}

// An empty environment value counts as unset. readlink does not write a terminating null, so the
// path is built from the returned length; an empty result makes install() give up before it
// downloads.
std::string install_target() {
    if (const char* t = std::getenv("SELVANE_UPDATE_TARGET"); t && *t) return t;
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// handle() only checks arguments and starts threads; check() and install() do the slow work there
// and answer through the reply they were given. mu_ guards offers_, next_rid_ and installing_. The
// endpoint, key and version are written in init() alone and read without a lock, so init() must
// come before the first command.
class UpdaterFamily : public Family {
public:
    // stop_ must be set before the join, since http_get reads it at each chunk and gives up.
    // Joining here keeps the members alive for the threads, which use them through this.
    ~UpdaterFamily() override {
        stop_ = true;
        threads_.join_all();
    }
    std::string name() const override { return "updater"; }

    result<void> init(FamilyHost& host) override {
        host_ = &host;
        const auto& ctx = host.context;
        endpoint_ = ctx.deployment.update_endpoint;
        pubkey_ = ctx.deployment.update_pubkey;
        const auto& cfg = ctx.config.plugins;
        if (cfg.contains("updater") && cfg["updater"].is_object()) {
            // The plugin configuration fills only what the deployment settings left empty,
            // endpoint and key each on its own. Just the first entry of "endpoints" is used.
            const auto& u = cfg["updater"];
            if (endpoint_.empty() && u.contains("endpoints") && u["endpoints"].is_array() &&
                !u["endpoints"].empty() && u["endpoints"][0].is_string())
                endpoint_ = u["endpoints"][0].get<std::string>();
            if (pubkey_.empty() && u.contains("pubkey") && u["pubkey"].is_string())
                pubkey_ = u["pubkey"].get<std::string>();
        }
        current_ = ctx.config.version.empty() ? ctx.package.version : ctx.config.version;
        return {};
    }

    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        if (command == "check") {
            // The reply must outlive this call, as the thread answers it later. The shared pointer
            // also keeps the lambda copyable, which std::function demands.
            auto shared = std::make_shared<Reply>(std::move(reply));
            threads_.spawn([this, shared] { shared->answer(check()); });
            return true;
        }
        if (command == "download_and_install") {
            auto rid = take_arg(call, "rid", "download_and_install");
            // The comma expression answers the call and then yields true: a rejected command was
            // still handled by this family.
            if (!rid) return reply.reject(rid.err()), true;
            // The sign is checked before the id is read as unsigned below, where -1 would turn
            // into a huge number.
            if (!(rid->is_number_integer() && rid->get<long long>() >= 0))
                return reply.reject(
                           invalid_args("download_and_install", "rid", invalid_type(*rid, "an update id"))),
                       true;
            auto channel_arg = take_arg(call, "onEvent", "download_and_install");
            if (!channel_arg) return reply.reject(channel_arg.err()), true;
            auto channel = EventHub::parse_channel(*channel_arg, call.caller.window_label);
            if (!channel)
                return reply.reject(invalid_args("download_and_install", "onEvent", "expected a channel")),
                       true;
            // The lookup and the setting of installing_ share one lock, so two calls can't both
            // start an install. All arguments are checked before this point, so no rejection
            // leaves the flag set. The offer is copied because the thread uses it without the
            // lock.
            UpdateOffer offer;
            {
                std::lock_guard lk(mu_);
                auto it = offers_.find(rid->get<std::uint64_t>());
                if (it == offers_.end())
                    return reply.reject("There is no update with id " +
                                        std::to_string(rid->get<std::uint64_t>()) +
                                        "; check for updates again."),
                           true;
                if (installing_) return reply.reject("An update is already being installed."), true;
                installing_ = true;
                offer = it->second;
            }
            auto shared = std::make_shared<Reply>(std::move(reply));
            threads_.spawn([this, shared, offer = std::move(offer), ch = *channel] {
                auto r = install(offer, ch);
                {
                    // Cleared before the reply is answered, so a page that retries as soon as it
                    // hears of a failure is not told that an install is still running.
                    std::lock_guard lk(mu_);
                    installing_ = false;
                }
                if (r) {
                    std::fprintf(stderr, "[updater] installed version %s\n", offer.version.c_str());
                    shared->resolve(nullptr);
                } else {
                    std::fprintf(stderr, "[updater] %s\n", r.err().c_str());
                    shared->reject(r.err());
                }
            });
            return true;
        }
        return false;
    }

private:
    // Answers null when the feed offers nothing newer; otherwise stores the offer and returns its
    // id, which download_and_install takes as "rid".
    result<json> check() {
        if (endpoint_.empty()) return fail("No update feed is configured.");
        std::string body;
        auto got = http_get(
            endpoint_, stop_, [](const GetResult&) {},
            [&](const char* d, std::size_t n) {
                // With 1048000 bytes held, a chunk of 1000 would make 1049000, over the limit, so
                // it is not appended. The false comes back from http_get as "it is larger than
                // allowed".
                if (body.size() + n > kFeedLimit) return false;
                body.append(d, n);
                return true;
            });
        if (!got) return fail("The update feed could not be fetched: " + got.err() + ".");
        auto offer = parse_update_feed(body, update_platform());
        if (!offer) return offer.take_error();
        auto newer = compare_versions(offer->version, current_);
        if (!newer) return fail("The running version is not a version number: " + current_ + ".");
        if (*newer <= 0) return json(nullptr);
        // Taken only after the network work, so a slow feed does not hold up other commands. The
        // answer is built before the offer is moved into the map, which empties its texts.
        std::lock_guard lk(mu_);
        const std::uint64_t rid = next_rid_++;
        json answer = {{"rid", rid},          {"currentVersion", current_}, {"version", offer->version},
                       {"date", offer->date}, {"body", offer->notes},       {"rawJson", offer->raw}};
        offers_[rid] = std::move(*offer);
        return answer;
    }

    // Keys and signature text are checked first, then the package goes to a temporary file, is
    // verified there and is renamed over the target. Every return before the rename leaves the
    // executable as it was.
    result<void> install(const UpdateOffer& offer, const Channel& channel) {
        auto refused = [](const std::string& why) {
            return fail("The update package was refused: " + why + ". Nothing was installed.");
        };
        if (pubkey_.empty()) return fail("No update signing key is configured. Nothing was installed.");
        auto key = parse_minisign_key(pubkey_);
        if (!key) return fail("The update signing key of this app is not valid. Nothing was installed.");
        // Parsed before the download, so a release signed for another version or platform costs no
        // transfer. The package bytes are checked against this signature once they are on disk.
        auto sig = parse_minisign_signature(offer.signature);
        if (!sig) return refused(sig.err());
        // The feed's version is not signed: the package's own signed comment
        // decides, so no old signed package installs under a newer label.
        if (auto release =
                check_signed_release(sig->trusted_comment, offer.version, update_platform(), current_);
            !release)
            return refused(release.err());

        const std::string target = install_target();
        if (target.empty()) return fail("The app could not find its own executable. Nothing was installed.");
        const std::filesystem::path tpath(target);
        // The temporary file sits in the target's own directory because rename can't cross file
        // systems. For /opt/app/selvane it is /opt/app/.selvane.update- plus six characters, which
        // mkstemp writes into the string itself.
        std::string temp =
            (tpath.parent_path() / ("." + tpath.filename().string() + ".update-XXXXXX")).string();
        int fd = ::mkstemp(temp.data());
        if (fd < 0)
            return fail("The update could not be written beside " + target + ": " + std::strerror(errno) +
                        ". Nothing was installed.");
        // Owns the descriptor and the file, so each early return below closes and deletes them.
        struct Temp {
            std::string path;
            int fd;
            bool keep = false;
            ~Temp() {
                if (fd >= 0) ::close(fd);
                if (!keep) ::unlink(path.c_str());
            }
        } tmp{temp, fd};

        std::size_t pending = 0;
        bool write_failed = false;
        // Reports what was written since the last event, and nothing when that is zero. A package
        // of 600 KiB in 16 KiB chunks gives events of 256, 256 and, from the call after the
        // transfer, 88 KiB.
        auto flush = [&] {
            if (pending)
                host_->events.send(channel, {{"event", "Progress"}, {"data", {{"chunkLength", pending}}}});
            pending = 0;
        };
        auto got = http_get(
            offer.url, stop_,
            [&](const GetResult& head) {
                json length = head.content_length >= 0 ? json(head.content_length) : json(nullptr);
                host_->events.send(channel, {{"event", "Started"}, {"data", {{"contentLength", length}}}});
            },
            [&](const char* d, std::size_t n) {
                // write may take fewer bytes than asked, so the loop goes on from where it ended.
                for (std::size_t off = 0; off < n;) {
                    ssize_t w = ::write(tmp.fd, d + off, n - off);
                    // Sets the flag and returns false in one expression. http_get takes that false
                    // for a size refusal, so write_failed has to be tested before its error is
                    // looked at.
                    if (w <= 0) return !(write_failed = true);
                    off += static_cast<std::size_t>(w);
                }
                pending += n;
                if (pending >= kProgressStep) flush();
                return true;
            });
        flush();
        if (write_failed)
            return fail("The update could not be written beside " + target + ". Nothing was installed.");
        if (!got) return fail("The update download failed: " + got.err() + ". Nothing was installed.");
        // http_get accepts an empty 200 response, so the empty package is caught here.
        if (got->received == 0) return refused("the download was empty");
        // Tells the page that the download has ended, not the install: verification and the rename
        // can still fail, and the reply carries that outcome.
        host_->events.send(channel, {{"event", "Finished"}});

        // The data must be on disk before the rename, or a power loss could leave the executable's
        // name on an incomplete file.
        if (::fsync(tmp.fd) != 0) return fail("The update could not be saved. Nothing was installed.");
        if (auto ok = verify_minisign_file(*key, *sig, tmp.path); !ok) return refused(ok.err());

        struct stat st {};
        // mkstemp creates the file readable and writable by its owner only, so the old
        // executable's mode is carried over, or 0755 when it can't be read. The owner's execute
        // bit is added in any case: 0644 becomes 0744.
        const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
        ::fchmod(tmp.fd, mode | S_IXUSR);
        // Replaces the name in one step. The running process keeps the old file open and goes on
        // with it until it is restarted.
        if (::rename(tmp.path.c_str(), target.c_str()) != 0)
            return fail("The update could not replace " + target + ": " + std::strerror(errno) +
                        ". Nothing was installed.");
        tmp.keep = true;
        // Syncing the directory makes the rename itself last through a power loss. A failure is
        // ignored, as the new executable is already in place.
        int dir = ::open(tpath.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return {};
    }

    FamilyHost* host_ = nullptr;
    std::string endpoint_, pubkey_, current_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    // Offers from earlier checks stay here, so an id remains usable after a later check.
    std::map<std::uint64_t, UpdateOffer> offers_;
    std::uint64_t next_rid_ = 1;
    bool installing_ = false;
    ThreadSet threads_;
};

}  // namespace

FamilyPtr make_updater_family() { return std::make_unique<UpdaterFamily>(); }

}  // namespace selvane
