// What every request handler reaches: the settings, the database pool, the
// catalogue, the realtime hub and the small shared states (sign-in limiter,
// test hooks). Owned by the Server; handlers get a reference. Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "catalog.hpp"
#include "pg.hpp"

namespace cloud {

struct Config {
    std::string database_url;
    std::string listen_host = "127.0.0.1";
    unsigned short listen_port = 54321;
    std::string storage_dir;
    std::string site_dir;
    std::string schema_dir;
    std::string jwt_secret;
    std::string public_url;  // how clients reach this server, for links and redirects
    std::string site_url;    // the maker's site pages (default <public_url>/site)
    std::string anthropic_base_url = "https://api.anthropic.com";
    std::vector<std::string> cors_origins;  // empty: any origin (tokens travel as headers, never cookies)
    std::vector<std::string> redirect_allow;  // extra allowed redirect prefixes (the app's link scheme)
    long long jwt_exp = 3600;
    long long max_rows = 1000;
    size_t db_pool = 16;
    size_t io_threads = 4;
    bool test_hooks = false;
    int max_tokens_cap = 4096;
};

// The caller as the gateway sees it: the role the request runs as and its claims.
struct Caller {
    std::string role = "anon";  // anon | authenticated | service_role
    std::string user_id;        // sub, empty for anon
    nlohmann::json claims = nlohmann::json::object();
    std::string claims_json = "{}";
    std::string token;
    long long exp = 0;
};

// Test-only switches, reachable only when SELVANE_CLOUD_TEST_HOOKS=1.
struct TestHooks {
    std::atomic<int> rest_fail_status{0};
    std::mutex m;
    std::vector<nlohmann::json> mails;
};

class Hub;

struct Services {
    Config cfg;
    PgPool pool;
    Catalog catalog;
    TestHooks hooks;
    Hub* hub = nullptr;
    std::atomic<bool> draining{false};

    explicit Services(Config c) : cfg(std::move(c)), pool(cfg.database_url, cfg.db_pool) {}
};

}  // namespace cloud
