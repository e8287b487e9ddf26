/*
 * Compares the migration files in a folder with the names recorded in the database and runs the
 * missing ones over the connection it is given. The check for recorded names happens after the
 * lock is taken, so a second server that waited there sees the first one's rows and skips those
 * files. The first database error ends the run with its text; files committed earlier stay
 * applied, and the next start resumes at the one that failed.
 */
#include "migrations.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace cloud {

std::optional<std::string> apply_migrations(PgConn& c, const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return "The schema folder " + dir + " does not exist.";
    std::vector<fs::path> files;
    static const std::regex pattern("^[0-9]{3}_[A-Za-z0-9_.-]+\\.sql$");
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && std::regex_match(e.path().filename().string(), pattern)) files.push_back(e.path());
    // The three-digit prefix makes text order equal number order: 002_ sorts before 010_.
    std::sort(files.begin(), files.end());
    auto err = [](const PgError& e) { return e.message + (e.detail.empty() ? "" : " (" + e.detail + ")"); };
    // A session lock rather than a transaction lock, because it has to outlast the separate
    // transaction of each file.
    auto locked = c.exec_simple("SET client_min_messages = warning; SELECT pg_advisory_lock(7346110021)");
    if (auto* e = std::get_if<PgError>(&locked)) return err(*e);
    // Created once the lock is held, so each later return, early or not, releases it.
    struct Unlock {
        PgConn& c;
        ~Unlock() { c.exec_simple("SELECT pg_advisory_unlock(7346110021)"); }
    } unlock{c};
    auto made = c.exec_simple(
        "CREATE TABLE IF NOT EXISTS public.schema_migrations (name text PRIMARY KEY, "
        "applied_at timestamptz NOT NULL DEFAULT now())");
    if (auto* e = std::get_if<PgError>(&made)) return err(*e);
    for (auto& f : files) {
        std::string name = f.filename().string();
        auto done = c.exec("SELECT 1 FROM public.schema_migrations WHERE name = $1", {name});
        if (auto* e = std::get_if<PgError>(&done)) return err(*e);
        if (std::get<PgRows>(done).rows() == 1) continue;
        std::ifstream in(f);
        std::stringstream sql;
        sql << in.rdbuf();
        auto begun = c.exec_simple("BEGIN");
        if (auto* e = std::get_if<PgError>(&begun)) return err(*e);
        auto r = c.exec_simple(sql.str());
        if (auto* e = std::get_if<PgError>(&r)) {
            // Also needed for the unlock: in a failed transaction PostgreSQL refuses further
            // statements, pg_advisory_unlock included.
            c.exec_simple("ROLLBACK");
            return name + ": " + err(*e);
        }
        // Recorded in the same transaction as the file's own statements, so a crash leaves either
        // both or neither.
        auto rec = c.exec("INSERT INTO public.schema_migrations (name, applied_at) VALUES ($1, now())", {name});
        if (auto* e = std::get_if<PgError>(&rec)) {
            c.exec_simple("ROLLBACK");
            return name + ": " + err(*e);
        }
        auto committed = c.exec_simple("COMMIT");
        if (auto* e = std::get_if<PgError>(&committed)) return name + ": " + err(*e);
        std::fprintf(stderr, "[schema] applied %s\n", name.c_str());
    }
    return std::nullopt;
}

}  // namespace cloud
