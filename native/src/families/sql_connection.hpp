// One SQLite database file served by one worker thread: every statement of
// that file runs on that thread, in the order the calls arrived, on one
// connection. So a BEGIN sent in one call and the COMMIT sent in a later one
// enclose exactly the statements sent between them.
//
// Thread-safety: post() and finish() may be called from any thread; the
// connection itself is touched only by the worker thread.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/invoke.hpp"

namespace selvane {

class SqlConnection {
public:
    // `conn` is null when the file could not be opened; `open_error` says why.
    using Job = std::function<void(sqlite3* conn, const std::string& open_error)>;

    // Starts the worker, which opens `file` (created when missing) with
    // foreign keys on before it runs any job.
    explicit SqlConnection(std::string file);
    ~SqlConnection();  // finishes the queued jobs, closes, joins
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    void post(Job job);
    // Runs `last` after every job queued so far, then closes the connection;
    // later posts are answered with the closed error.
    void finish(std::function<void()> last = {});

private:
    void run();
    std::string file_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    std::function<void()> last_;
    bool finishing_ = false;
    std::thread thread_;
};

// What a statement may do on a vault connection, as SQLite's authorizer asks
// it (action code and its first two texts): never reach another database file
// (ATTACH, DETACH, and VACUUM, which attaches its target), never touch the
// FTS3 tokenizer table, whose function hands out and takes native pointers,
// and never load an extension. SQLITE_OK or SQLITE_DENY.
int vault_authorizer(int action, const char* first, const char* second);
// Sets up an open connection for page-written SQL: the authorizer above, no
// attached databases, no extension loading, no tokenizer pointers, and the
// defensive mode (no writable schema, no raw page writes).
void harden_connection(sqlite3* conn);

// Runs `sql` (one or more statements) with `values` bound to its parameters
// ("?", "?N", "$N"; other named parameters in order of appearance). With
// rows set, collects the rows of every statement as objects keyed by column.
// Returns the rows, or [rows affected, last insert id].
result<json> run_sql(sqlite3* conn, const std::string& sql, const json& values, bool rows);

// Runs `items` in order inside one transaction of its own: each item is
// { "query": text, "values"?: list, "required"?: bool }. An item runs whole
// or not at all (a savepoint each), and one that fails is undone and the run
// goes on; the answer lists each item's error text, or null where it ran.
// The run fails, with nothing of it kept, when it cannot begin (a
// transaction is already open), when a required item fails, when the engine
// ends the transaction itself, or when the commit fails.
result<json> run_sql_items(sqlite3* conn, const json& items);

}  // namespace selvane
