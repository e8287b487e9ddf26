// selvane-cloud: the local cloud backend.
//
//   selvane-cloud --database-url <libpq URL> --listen 127.0.0.1:54321 --storage-dir <dir> --site-dir cloud/site
//   selvane-cloud --print-anon-key | --print-service-key
//
// The JWT signing secret comes from SELVANE_JWT_SECRET (at least 32 characters); see README.md for the rest.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "auth_api.hpp"
#include "catalog.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "migrations.hpp"
#include "server.hpp"

using namespace cloud;

namespace {

// Treats a variable that is set but empty as unset, so SELVANE_CLOUD_REDIRECTS= gives the fallback
// just as a missing variable does.
std::string env(const char* name, const std::string& fallback = "") {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// stoll throws both for text without a leading number and for one too large for long long. Either
// way the fallback is used with a note on stderr, so a bad setting does not stop the server.
long long env_num(const char* name, long long fallback) {
    std::string v = env(name);
    if (v.empty()) return fallback;
    try {
        return std::stoll(v);
    } catch (...) {
        std::fprintf(stderr, "[cloud] %s is not a number; using %lld\n", name, fallback);
        return fallback;
    }
}

// Empty items are dropped and spaces are kept: "a,,b," gives a and b, while "a, b" gives "a" and "
// b".
std::vector<std::string> split_list(const std::string& v) {
    std::vector<std::string> out;
    size_t pos = 0;
    // After a trailing comma pos equals v.size(), where substr still answers an empty string. That
    // is why the bound is <= and not <.
    while (pos <= v.size() && !v.empty()) {
        auto c = v.find(',', pos);
        std::string item = v.substr(pos, c == std::string::npos ? std::string::npos : c - pos);
        if (!item.empty()) out.push_back(item);
        if (c == std::string::npos) break;
        pos = c + 1;
    }
    return out;
}

void usage() {
    std::puts(
        "usage: selvane-cloud --database-url URL [--listen HOST:PORT] [--storage-dir DIR] [--site-dir DIR]\n"
        "                     [--schema-dir DIR] [--public-url URL] [--migrate-only]\n"
        "       selvane-cloud --print-anon-key | --print-service-key\n"
        "environment: SELVANE_JWT_SECRET (required), SELVANE_CLOUD_MAX_ROWS, SELVANE_CLOUD_JWT_EXP,\n"
        "  SELVANE_CLOUD_DB_POOL, SELVANE_CLOUD_CORS_ORIGINS, SELVANE_CLOUD_REDIRECTS, SELVANE_ANTHROPIC_BASE_URL,\n"
        "  SELVANE_CLOUD_TEST_HOOKS=1 (test-only endpoints)");
}

// Finds the schema from the program's own location, so the server can start from any working
// directory. With the binary at /src/build/bin/selvane-cloud the guess resolves to
// /src/cloud/schema. If the link cannot be read or that folder is absent, the answer is relative
// to the working directory.
std::string default_schema_dir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto guess = exe.parent_path() / ".." / ".." / "cloud" / "schema";
        if (fs::is_directory(guess, ec)) return fs::weakly_canonical(guess, ec).string();
    }
    return "cloud/schema";
}

}  // namespace

int main(int argc, char** argv) {
    // stdout into a pipe or file would otherwise be fully buffered, and the "listening on" line
    // would not reach a waiting script while the server runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!init_crypto()) {
        std::fprintf(stderr, "[cloud] libsodium could not start\n");
        return 1;
    }
    Config cfg;
    // These two are read before the options, so --database-url and --schema-dir override the
    // environment.
    cfg.database_url = env("SELVANE_CLOUD_DB_URL");
    cfg.schema_dir = env("SELVANE_CLOUD_SCHEMA_DIR");
    bool print_anon = false, print_service = false, migrate_only = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves the loop's own i past it, so the loop does not read
        // the value as an option. The argument is taken as it stands even when it starts with
        // dashes; running out of arguments ends the process with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "[cloud] %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--database-url")
            cfg.database_url = value();
        else if (a == "--listen") {
            std::string l = value();
            // Splits at the last colon, so a host that contains colons stays whole: [::1]:54321
            // gives [::1] and 54321.
            auto colon = l.rfind(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "[cloud] --listen takes HOST:PORT\n");
                return 2;
            }
            cfg.listen_host = l.substr(0, colon);
            cfg.listen_port = static_cast<unsigned short>(std::stoi(l.substr(colon + 1)));
        } else if (a == "--storage-dir")
            cfg.storage_dir = value();
        else if (a == "--site-dir")
            cfg.site_dir = value();
        else if (a == "--schema-dir")
            cfg.schema_dir = value();
        else if (a == "--public-url")
            cfg.public_url = value();
        else if (a == "--print-anon-key")
            print_anon = true;
        else if (a == "--print-service-key")
            print_service = true;
        else if (a == "--migrate-only")
            migrate_only = true;
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "[cloud] unknown option %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    // Read from the environment alone; there is no option for it, which keeps the secret out of
    // the process list.
    cfg.jwt_secret = env("SELVANE_JWT_SECRET");
    if (cfg.jwt_secret.size() < 32) {
        std::fprintf(stderr, "[cloud] SELVANE_JWT_SECRET must be set to a secret of at least 32 characters.\n");
        return 2;
    }
    // Handled before the database URL is checked, so keys can be printed with no database
    // configured. With both options given, the anon key is printed.
    if (print_anon || print_service) {
        std::puts((print_anon ? anon_key(cfg.jwt_secret) : service_key(cfg.jwt_secret)).c_str());
        return 0;
    }
    if (cfg.database_url.empty()) {
        std::fprintf(stderr, "[cloud] --database-url is required.\n");
        return 2;
    }
    if (cfg.storage_dir.empty()) cfg.storage_dir = "cloud-storage";
    if (cfg.schema_dir.empty()) cfg.schema_dir = default_schema_dir();
    // read_rows in rest_api.cpp uses this as the cap on returned rows; zero or less means no cap
    // there.
    cfg.max_rows = env_num("SELVANE_CLOUD_MAX_ROWS", 1000);
    cfg.jwt_exp = env_num("SELVANE_CLOUD_JWT_EXP", 3600);
    // The lower bound is applied while the value is still signed. A negative setting cast straight
    // to size_t would become a huge pool size.
    cfg.db_pool = static_cast<size_t>(std::max(2LL, env_num("SELVANE_CLOUD_DB_POOL", 16)));
    cfg.io_threads = static_cast<size_t>(std::max(1LL, env_num("SELVANE_CLOUD_IO_THREADS", 4)));
    cfg.test_hooks = env("SELVANE_CLOUD_TEST_HOOKS") == "1";
    // The fallback is the value Config already holds, so an unset variable changes nothing.
    cfg.anthropic_base_url = env("SELVANE_ANTHROPIC_BASE_URL", cfg.anthropic_base_url);
    cfg.cors_origins = split_list(env("SELVANE_CLOUD_CORS_ORIGINS"));
    cfg.redirect_allow = split_list(env("SELVANE_CLOUD_REDIRECTS", "selvane://"));
    std::error_code ec;
    // A folder that already exists is not an error here, so restarts reuse it.
    std::filesystem::create_directories(cfg.storage_dir, ec);
    if (ec) {
        std::fprintf(stderr, "[cloud] the storage folder %s cannot be made: %s\n", cfg.storage_dir.c_str(),
                     ec.message().c_str());
        return 2;
    }

    // Startup uses one connection of its own, outside the pool, for the migrations and the
    // catalogue. The exit status tells the stages apart: 3 for no connection, 4 for schema or
    // catalogue, 5 for a failed bind.
    auto conn = PgConn::open(cfg.database_url);
    if (auto* msg = std::get_if<std::string>(&conn)) {
        std::fprintf(stderr, "[cloud] PostgreSQL is unreachable: %s\n", msg->c_str());
        return 3;
    }
    auto& c = *std::get<0>(conn);
    // Must come before catalog.load, which would otherwise describe the tables as they were before
    // the migrations.
    if (auto err = apply_migrations(c, cfg.schema_dir)) {
        std::fprintf(stderr, "[schema] the schema could not be applied: %s\n", err->c_str());
        return 4;
    }
    if (migrate_only) return 0;
    Services services(cfg);
    if (auto err = services.catalog.load(c)) {
        std::fprintf(stderr, "[cloud] the catalogue could not be read: %s\n", err->c_str());
        return 4;
    }
    Server server(services);
    auto bound = server.bind();
    if (auto* msg = std::get_if<std::string>(&bound)) {
        std::fprintf(stderr, "[cloud] %s\n", msg->c_str());
        return 5;
    }
    unsigned short port = std::get<unsigned short>(bound);
    // Built after bind because the port comes from its answer, and stored in services.cfg because
    // services was already constructed from cfg.
    if (services.cfg.public_url.empty())
        services.cfg.public_url = "http://" + services.cfg.listen_host + ":" + std::to_string(port);
    if (services.cfg.site_url.empty()) services.cfg.site_url = services.cfg.public_url + "/site";
    std::printf("[cloud] listening on %s\n", services.cfg.public_url.c_str());
    if (services.cfg.test_hooks) std::fprintf(stderr, "[cloud] test hooks are on\n");
    server.run();
    return 0;
}
