/*
 * Answers one request at a time: OPTIONS is settled as a CORS preflight, and other methods go
 * through a chain of path prefix tests to the handler of an API, the site pages or the test hooks.
 * A handler gets the rest of the path after its prefix. Exceptions from the handlers end in
 * route(), which turns them into a plain 500. CORS headers go on last, so refusals and failures
 * carry them too.
 */
#include "router.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api_common.hpp"
#include "auth_api.hpp"
#include "crypto.hpp"
#include "functions_api.hpp"
#include "rest_api.hpp"
#include "storage_api.hpp"

namespace cloud {

using nlohmann::json;

namespace {

bool origin_allowed(const Config& cfg, const std::string& origin) {
    if (cfg.cors_origins.empty()) return true;
    for (auto& o : cfg.cors_origins)
        if (o == origin || o == "*") return true;
    return false;
}

// Holds only the method, header and age part of the answer. The allowed origin itself is added by
// add_cors() in route(), and without it a browser would reject the preflight.
Response preflight(const Request& req, const Config& cfg) {
    Response r = Response::empty(204);
    if (!origin_allowed(cfg, req.header("origin"))) return Response::empty(403);
    // The headers the browser asks for are echoed back; the fixed list serves only when it names
    // none.
    std::string hdrs = req.header("access-control-request-headers");
    r.set("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    r.set("Access-Control-Allow-Headers",
          hdrs.empty() ? "authorization, apikey, content-type, prefer, accept, accept-profile, content-profile, "
                         "range, x-client-info, x-upsert, x-supabase-api-version, cache-control, x-metadata"
                       : hdrs);
    r.set("Access-Control-Max-Age", "86400");
    return r;
}

// Reached only when the test switch is on, and even then the caller needs the service role.
Response test_hook(const Request& req, const std::string& sub, Services& s) {
    auto who = caller_from(req, s.cfg);
    if (!who || who->role != "service_role") return Response::json(401, json{{"message", "The service key is required."}});
    if (sub == "rest-status" && req.method == "POST") {
        // Parsing without exceptions turns a broken body into a value that is not an object, which
        // counts as status 0.
        auto b = json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
        int status = b.is_object() ? b.value("status", 0) : 0;
        // Only 400 to 599 arm the failure: 503 makes later REST requests answer 503, while 0 or
        // 200 switches it off again.
        s.hooks.rest_fail_status = status >= 400 && status <= 599 ? status : 0;
        std::fprintf(stderr, "[test] REST answers %d\n", s.hooks.rest_fail_status.load());
        return Response::json(200, json{{"status", s.hooks.rest_fail_status.load()}});
    }
    if (sub == "mails" && req.method == "GET") {
        // The answer is built while the lock is held, so the list cannot change during the copy.
        std::lock_guard lk(s.hooks.m);
        return Response::json(200, s.hooks.mails);
    }
    if (sub == "reload-catalog" && req.method == "POST") {
        auto lease = s.pool.acquire();
        if (auto* msg = std::get_if<std::string>(&lease)) return Response::json(503, json{{"message", *msg}});
        auto err = s.catalog.load(*std::get<PgPool::Lease>(lease));
        return Response::json(err ? 500 : 200, json{{"ok", !err}});
    }
    return Response::json(404, json{{"message", "Unknown test hook"}});
}

Response dispatch(const Request& req, Services& s) {
    const std::string& p = req.path;
    // On a match `sub` receives the remainder, so "/auth/v1/token" gives "token"; otherwise it
    // stays untouched and can serve the next test. The prefixes end in a slash, so "/auth/v1"
    // alone does not match.
    auto under = [&](const char* prefix, std::string& sub) {
        std::string pre = prefix;
        if (p.compare(0, pre.size(), pre) != 0) return false;
        sub = p.substr(pre.size());
        return true;
    };
    std::string sub;
    if (under("/auth/v1/", sub)) return handle_auth(req, sub, s);
    if (under("/rest/v1/", sub)) {
        // The forced failure comes before the key check, so it hits callers without a valid key as
        // well.
        if (int st = s.hooks.rest_fail_status.load()) return rest_error(st, "PGRST000", "Service Unavailable");
        auto who = caller_from(req, s.cfg);
        if (!who) return rest_error(401, "PGRST301", who.err());
        return handle_rest(req, sub, s, *who);
    }
    if (under("/storage/v1/", sub)) return handle_storage(req, sub, s);
    if (under("/functions/v1/", sub)) return handle_functions(req, sub, s);
    if (under("/site/", sub)) return serve_site(req, sub, s);
    // The trailing slash makes relative links in the pages resolve under /site/.
    if (p == "/site") {
        Response r = Response::empty(308);
        r.set("Location", "/site/");
        return r;
    }
    if (s.cfg.test_hooks && under("/__test/", sub)) return test_hook(req, sub, s);
    if (p == "/" || p == "/health")
        return Response::json(200, json{{"name", "selvane-cloud"}, {"status", "ok"}});
    return Response::json(404, json{{"message", "Not found"}});
}

std::string content_type_of(const std::string& path) {
    auto dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : lower(path.substr(dot + 1));
    if (ext == "html") return "text/html; charset=utf-8";
    if (ext == "css") return "text/css; charset=utf-8";
    if (ext == "js") return "text/javascript; charset=utf-8";
    if (ext == "json") return "application/json";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "png") return "image/png";
    if (ext == "ico") return "image/x-icon";
    return "application/octet-stream";
}

}  // namespace

Response serve_site(const Request& req, const std::string& sub_in, const Services& s) {
    if (req.method != "GET" && req.method != "HEAD") return Response::json(405, json{{"message", "Method not allowed"}});
    std::string sub = sub_in.empty() ? "index.html" : sub_in;
    // Generated from the configuration, so a file of this name in the site directory is not
    // served.
    if (sub == "config.js") {
        json cfg{{"url", s.cfg.public_url}, {"anonKey", anon_key(s.cfg.jwt_secret)}, {"siteUrl", s.cfg.site_url}};
        auto r = Response::text(200, "window.SELVANE_CLOUD = " + cfg.dump() + ";\n", "text/javascript; charset=utf-8");
        r.set("Cache-Control", "no-store");
        return r;
    }
    for (unsigned char c : sub)
        if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '/'))
            return Response::json(404, json{{"message", "Not found"}});
    // A leading slash would make the path join below drop the site directory. The test on the
    // first character relies on `sub` being filled with index.html when empty.
    if (sub.find("..") != std::string::npos || sub.front() == '/') return Response::json(404, json{{"message", "Not found"}});
    namespace fs = std::filesystem;
    fs::path path = fs::path(s.cfg.site_dir) / sub;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) && path.extension().empty()) path += ".html";  // "/join" -> join.html
    // An empty site directory would make the path relative to the working directory, so it means
    // that no site is served.
    if (s.cfg.site_dir.empty() || !fs::is_regular_file(path, ec)) return Response::json(404, json{{"message", "Not found"}});
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    auto r = Response::text(200, buf.str(), content_type_of(path.string()));
    r.set("Cache-Control", "no-cache");
    r.set("X-Frame-Options", "DENY");
    r.set("Referrer-Policy", "no-referrer");
    if (req.method == "HEAD") r.body.clear();
    return r;
}

void add_cors(const Request& req, const Config& cfg, Response& r) {
    std::string origin = req.header("origin");
    if (origin.empty()) return;
    if (!origin_allowed(cfg, origin)) return;
    // The origin is echoed instead of "*", so Vary must tell caches to keep the answers for
    // different origins apart.
    r.set("Access-Control-Allow-Origin", origin);
    r.set("Vary", "Origin");
    r.set("Access-Control-Expose-Headers",
          "Content-Range, Content-Length, Content-Type, Content-Location, Preference-Applied, Range-Unit, "
          "X-Supabase-Api-Version, ETag, Accept-Ranges");
}

Response route(const Request& req, Services& s) {
    Response r;
    if (req.method == "OPTIONS") {
        r = preflight(req, s.cfg);
    } else {
        try {
            r = dispatch(req, s);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[http] request failed: %s\n", e.what());
            r = Response::json(500, json{{"message", "The server failed to answer this request."}});
        }
    }
    // After the catch on purpose: without these headers a browser would hide the 500 from the
    // calling page.
    add_cors(req, s.cfg, r);
    return r;
}

}  // namespace cloud
