/*
 * Runs SQL on one SQLite file from a worker thread of its own, and converts between JSON and
 * SQLite values. post queues a job, run opens the file, takes the jobs in order and closes the
 * file, and finish lets the queue drain first. The queue and the finishing state are shared under
 * mu_, but the handle belongs to the worker alone and is opened without SQLite's locking, so
 * run_sql and run_sql_items must be called from within a job. An authorizer set at opening limits
 * what any statement may do, and is tightened while an item of a run executes.
 */
#include "families/sql_connection.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace selvane {

SqlConnection::SqlConnection(std::string file) : file_(std::move(file)) {
    // Started in the body, when the members are constructed. Opening happens on the worker, so a
    // failure is not seen here but reaches each job as a null handle and an error text.
    thread_ = std::thread([this] { run(); });
}

SqlConnection::~SqlConnection() {
    // Queued jobs still run before the join returns. The destructor must not run on the worker
    // itself, which can't join its own thread.
    finish();
    if (thread_.joinable()) thread_.join();
}

void SqlConnection::post(Job job) {
    {
        std::lock_guard lk(mu_);
        if (!finishing_) {
            jobs_.push_back(std::move(job));
            cv_.notify_one();
            return;
        }
    }
    // Once finishing has begun the job runs right here, on the caller's thread and outside the
    // lock. Jobs therefore must test the handle before using it.
    job(nullptr, "the database is closed");
}

// `last` runs on the worker after the file is closed. If finish is called again while the queue
// drains, the new callback is queued as a job and so runs before the first one.
void SqlConnection::finish(std::function<void()> last) {
    std::lock_guard lk(mu_);
    if (finishing_) {
        if (last) jobs_.push_back([last = std::move(last)](sqlite3*, const std::string&) { last(); });
        return;
    }
    finishing_ = true;
    last_ = std::move(last);
    cv_.notify_one();
}

void SqlConnection::run() {
    sqlite3* conn = nullptr;
    std::string open_error;
    // NOMUTEX drops SQLite's own locking of the handle, which holds only because no other thread
    // uses it.
    int rc = sqlite3_open_v2(file_.c_str(), &conn,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and must be
        // closed. It is null only when there was no memory for it, and then the text comes from
        // the code.
        open_error = "unable to open database file " + file_ + ": " +
                     (conn ? sqlite3_errmsg(conn) : sqlite3_errstr(rc));
        sqlite3_close_v2(conn);
        conn = nullptr;
    } else {
        // From here error codes carry a detail in their upper bits, which is why db_error masks
        // them.
        sqlite3_extended_result_codes(conn, 1);
        harden_connection(conn);
        // Another process (a backup, the sqlite3 shell) may hold the file briefly.
        sqlite3_busy_timeout(conn, 5000);
        char* err = nullptr;
        // SQLite keeps this setting per connection, not in the file, so it is set at each opening.
        // A failure is logged and the connection stays usable.
        if (sqlite3_exec(conn, "PRAGMA foreign_keys = ON;", nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "[sql] foreign keys could not be enabled on %s: %s\n", file_.c_str(),
                         err ? err : "unknown error");
        }
        sqlite3_free(err);
    }
    for (;;) {
        Job job;
        std::function<void()> last;
        {
            std::unique_lock lk(mu_);
            // The queue is looked at before the finishing mark, so jobs posted before finish are
            // all run; only an empty queue ends the loop.
            cv_.wait(lk, [this] { return finishing_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                last = std::move(last_);
            } else {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
        }
        if (job) {
            // Runs without the lock, so other threads can post while a long statement is at work,
            // and the job itself may do so too.
            job(conn, open_error);
            continue;
        }
        // An open transaction is rolled back by the close.
        if (conn) sqlite3_close_v2(conn);
        // Called after the close, so whoever waits for it finds the file released.
        if (last) last();
        return;
    }
}

// The engine asks this while it compiles a statement. VACUUM attaches a database internally and is
// therefore refused too.
int vault_authorizer(int action, const char* first, const char* second) {
    switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
            return SQLITE_DENY;
        case SQLITE_FUNCTION: {
            // For a function the name comes in the second argument. A null is turned into an empty
            // text, since a std::string can't be built from a null pointer.
            const std::string name = second ? second : "";
            std::string lower;
            // SQL function names ignore case, so "LOAD_EXTENSION" has to be caught as well.
            for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return lower == "fts3_tokenizer" || lower == "load_extension" ? SQLITE_DENY : SQLITE_OK;
        }
        default:
            (void)first;
            return SQLITE_OK;
    }
}

namespace {

// The vault rule, and inside an item of a run also no statement that begins
// or ends a transaction or savepoint: the run's own transaction is the only one.
void set_authorizer(sqlite3* conn, bool in_run_item) {
    // The callback can't capture anything, being a plain C function pointer, so the mode travels
    // in its user pointer: non-null inside an item, null otherwise. The handle serves just as a
    // mark and is not used through it.
    sqlite3_set_authorizer(
        conn,
        [](void* item, int action, const char* first, const char* second, const char*, const char*) {
            if (item && (action == SQLITE_TRANSACTION || action == SQLITE_SAVEPOINT)) return SQLITE_DENY;
            return vault_authorizer(action, first, second);
        },
        in_run_item ? conn : nullptr);
}

}  // namespace

// Called right after opening, before the first job, so no statement from a caller runs without
// these limits.
void harden_connection(sqlite3* conn) {
    set_authorizer(conn, false);
    // The engine enforces this limit by itself, in addition to the authorizer's refusal.
    sqlite3_limit(conn, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_db_config(conn, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(conn, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    // Defensive mode refuses SQL that could damage the file's structure, such as direct edits of
    // the schema table.
    sqlite3_db_config(conn, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

namespace {

// Finalizes on each way out of run_sql, including early returns; finalizing a null statement does
// nothing. Copying one would finalize it twice.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

// A refusal of the authorizer reads the same wherever the engine noticed it
// (VACUUM finds out only while it runs, and says so differently).
std::string db_error(sqlite3* conn) {
    // The low byte is the primary code: 279, an extended form of SQLITE_AUTH, reduces to 23 just
    // like the plain code.
    if ((sqlite3_errcode(conn) & 0xff) == SQLITE_AUTH) return "not authorized";
    return sqlite3_errmsg(conn);
}

// Which element of `values` the parameter at `index` takes.
std::size_t value_slot(sqlite3_stmt* s, int index, std::size_t& positional) {
    const char* name = sqlite3_bind_parameter_name(s, index);
    // "$1" and "?1" name their value, while "?" and ":name" take the next one in order. SQLite
    // numbers "$" parameters by appearance, so in "VALUES ($2, $1)" index 1 is "$2" and must take
    // slot 1; going by the index would swap the values. "$1a" is not a pure number and counts as
    // positional.
    if (name && (name[0] == '$' || name[0] == '?') && name[1] >= '0' && name[1] <= '9') {
        char* end = nullptr;
        long n = std::strtol(name + 1, &end, 10);
        if (*end == '\0' && n >= 1) return static_cast<std::size_t>(n - 1);
    }
    return positional++;
}

result<void> bind_value(sqlite3_stmt* s, int index, const json& v) {
    int rc;
    switch (v.type()) {
        case json::value_t::null:
            rc = sqlite3_bind_null(s, index);
            break;
        case json::value_t::boolean:
            rc = sqlite3_bind_int(s, index, v.get<bool>() ? 1 : 0);
            break;
        case json::value_t::number_integer:
            rc = sqlite3_bind_int64(s, index, v.get<std::int64_t>());
            break;
        case json::value_t::number_unsigned: {
            auto u = v.get<std::uint64_t>();
            // SQLite integers are signed 64-bit. 9223372036854775807 is still bound as an integer;
            // one more becomes a floating-point value and may lose digits.
            rc = u <= static_cast<std::uint64_t>(INT64_MAX)
                     ? sqlite3_bind_int64(s, index, static_cast<sqlite3_int64>(u))
                     : sqlite3_bind_double(s, index, static_cast<double>(u));
            break;
        }
        case json::value_t::number_float:
            rc = sqlite3_bind_double(s, index, v.get<double>());
            break;
        case json::value_t::string: {
            const auto& t = v.get_ref<const std::string&>();
            rc = sqlite3_bind_text64(s, index, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        default: {
            // Arrays and objects are stored as their JSON text.
            auto t = v.dump(-1, ' ', false, json::error_handler_t::replace);
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because `t` is gone before
            // the statement is stepped.
            rc = sqlite3_bind_text64(s, index, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
    }
    if (rc != SQLITE_OK) return fail(sqlite3_errstr(rc));
    return {};
}

json column_value(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(s, i);
        case SQLITE_FLOAT: {
            double d = sqlite3_column_double(s, i);
            // JSON has no infinity, so such a value is returned as null.
            return std::isfinite(d) ? json(d) : json();
        }
        case SQLITE_TEXT: {
            // The text is fetched before its length, so that the byte count belongs to the UTF-8
            // form. The explicit length keeps embedded zero bytes.
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
        }
        case SQLITE_BLOB: {
            auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
            json arr = json::array();
            auto n = static_cast<std::size_t>(sqlite3_column_bytes(s, i));
            arr.get_ref<json::array_t&>().reserve(n);
            // Bytes become a list of numbers: x'01ff' is returned as [1, 255]. For an empty blob
            // the pointer may be null, but the loop then never reads it.
            for (std::size_t k = 0; k < n; ++k) arr.push_back(p[k]);
            return arr;
        }
        default:
            return nullptr;
    }
}

}  // namespace

result<json> run_sql(sqlite3* conn, const std::string& sql, const json& values, bool rows) {
    if (!values.is_array()) return fail("the values of a query must be a list");
    json out = json::array();
    std::int64_t changed = 0;
    const char* tail = sql.c_str();
    const char* end = sql.c_str() + sql.size();
    bool first = true;
    // Each round compiles and runs one statement, and `next` points behind it. Statements that ran
    // before a failing one are not undone here; that is up to a surrounding transaction.
    while (tail < end) {
        Stmt st;
        const char* next = nullptr;
        if (sqlite3_prepare_v2(conn, tail, static_cast<int>(end - tail), &st.s, &next) != SQLITE_OK)
            return fail(db_error(conn));
        tail = next;
        if (!st.s) continue;  // only white space or a comment was left
        if (!first && !values.empty()) return fail("a query with bound values must be a single statement");
        first = false;

        const int count = sqlite3_bind_parameter_count(st.s);
        std::size_t positional = 0, needed = 0;
        for (int i = 1; i <= count; ++i) {
            std::size_t slot = value_slot(st.s, i, positional);
            // The highest slot used decides how many values are needed: "$1" and "$3" together
            // need three.
            needed = std::max(needed, slot + 1);
            // A missing value is passed over so that the loop can finish counting for the message
            // below.
            if (slot >= values.size()) continue;
            if (auto b = bind_value(st.s, i, values[slot]); !b) return b.take_error();
        }
        // Tested before the first step, so a statement with too few or too many values does not
        // run. "? + ?" with one value gives needed 2 against size 1.
        if (needed != values.size()) {
            return fail("the query takes " + std::to_string(needed) + " bound value" +
                        (needed == 1 ? "" : "s") + " but " + std::to_string(values.size()) + " were given");
        }

        const int columns = sqlite3_column_count(st.s);
        std::vector<std::string> names;
        for (int i = 0; i < columns; ++i) {
            const char* n = sqlite3_column_name(st.s, i);
            names.emplace_back(n ? n : "");
        }
        // A CREATE TABLE after an INSERT of three rows leaves this total unchanged, so the three
        // are not counted a second time.
        const auto total_before = sqlite3_total_changes64(conn);
        for (;;) {
            int rc = sqlite3_step(st.s);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) return fail(db_error(conn));
            // Even an execute may produce rows, for instance with RETURNING; they are stepped
            // through so that the statement completes.
            if (!rows) continue;
            json row = json::object();
            // Columns with the same name share one key and the last wins: "SELECT 1 AS a, 2 AS a"
            // gives {"a": 2}.
            for (int i = 0; i < columns; ++i) row[names[static_cast<std::size_t>(i)]] = column_value(st.s, i);
            out.push_back(std::move(row));
        }
        // changes() keeps the count of the last writing statement, so only a
        // statement that wrote something adds to it.
        if (sqlite3_total_changes64(conn) != total_before) changed += sqlite3_changes64(conn);
    }
    if (rows) return out;
    // The row id is the connection's latest insert, which may stem from an earlier job if this SQL
    // inserted nothing.
    return json::array({changed, static_cast<std::int64_t>(sqlite3_last_insert_rowid(conn))});
}

namespace {

result<void> exec_plain(sqlite3* conn, const char* sql) {
    if (sqlite3_exec(conn, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return fail(db_error(conn));
    return {};
}

// Ends the run's transaction without keeping anything of it.
error abandon(sqlite3* conn, std::string why) {
    // Autocommit is on when no transaction is open, and a ROLLBACK would then only fail. `why` was
    // taken beforehand, since the rollback replaces the connection's error message.
    if (!sqlite3_get_autocommit(conn)) sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
    return fail(std::move(why));
}

}  // namespace

// One transaction around the run and a savepoint around each item. The answer has one entry per
// item, null or an error text: if the second of three optional items fails, the result is [null,
// "<error>", null] and the other two are committed. If that item is marked required, nothing is
// kept and the run fails with its error.
result<json> run_sql_items(sqlite3* conn, const json& items) {
    if (!items.is_array()) return fail("the items of a run must be a list");
    // The whole list is checked before BEGIN, so a malformed last item can't leave earlier ones
    // half done.
    for (const auto& item : items) {
        if (!item.is_object() || !item.contains("query") || !item["query"].is_string())
            return fail("each item of a run must be an object with a query text");
        if (item.contains("values") && !item["values"].is_array())
            return fail("the values of an item must be a list");
        if (item.contains("required") && !item["required"].is_boolean())
            return fail("an item's required mark must be true or false");
    }
    if (auto b = exec_plain(conn, "BEGIN"); !b) return b.take_error();
    json out = json::array();
    for (const auto& item : items) {
        if (auto s = exec_plain(conn, "SAVEPOINT run_item"); !s) return abandon(conn, s.err());
        // The stricter rule covers just the item's own SQL. It stops an item from committing the
        // run, and it must be lifted before the RELEASE and ROLLBACK below, which it would refuse
        // as well.
        set_authorizer(conn, true);
        auto ran =
            run_sql(conn, item["query"].get<std::string>(), item.value("values", json::array()), false);
        set_authorizer(conn, false);
        if (ran) {
            if (auto r = exec_plain(conn, "RELEASE run_item"); !r) return abandon(conn, r.err());
            out.push_back(nullptr);
            continue;
        }
        std::string why = ran.err();
        // Some failures (a full disk, an I/O error) end the whole transaction:
        // nothing of the run is left to keep.
        if (sqlite3_get_autocommit(conn)) return fail(why);
        // ROLLBACK TO undoes the item but leaves its savepoint in place; the RELEASE removes it,
        // so that savepoints don't pile up from one failed item to the next.
        sqlite3_exec(conn, "ROLLBACK TO run_item", nullptr, nullptr, nullptr);
        sqlite3_exec(conn, "RELEASE run_item", nullptr, nullptr, nullptr);
        if (item.value("required", false)) return abandon(conn, why);
        out.push_back(why);
    }
    // A failed COMMIT, for example on a busy file, can leave the transaction open; abandon ends it
    // so that the next job starts without one.
    if (auto c = exec_plain(conn, "COMMIT"); !c) return abandon(conn, c.err());
    return out;
}

}  // namespace selvane
