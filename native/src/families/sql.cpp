// plugin:sql — the vault's database files, in the app's configuration folder.
//
// load ("sqlite:<file>") opens a file once and keeps it open; select and
// execute run on that file's own worker (see sql_connection.hpp), and
// execute_all runs a list of statements there in one transaction; close
// finishes a file's queued statements and closes it.
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "app/context.hpp"
#include "app/paths.hpp"
#include "families/families.hpp"
#include "families/sql_connection.hpp"

namespace selvane {
namespace {

// Callers pass the name with this prefix, and open_ is keyed by that full form; the prefix is cut
// off only to build the file path.
constexpr const char* kPrefix = "sqlite:";

// A plain file name inside the configuration folder, nothing else.
bool valid_db_name(const std::string& db) {
    const std::string prefix = kPrefix;
    // The length test refuses a bare "sqlite:", which would leave no file name.
    if (db.size() <= prefix.size() || db.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string file = db.substr(prefix.size());
    // Slashes are not among the allowed characters, so a name can't reach another folder; "." and
    // anything with ".." are refused as well. "sqlite:vault.db" passes, "sqlite:../vault.db" and
    // "sqlite:a..b" do not.
    if (file == "." || file.find("..") != std::string::npos) return false;
    for (char c : file) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Commands check their arguments on the calling thread, then post a job to the file's connection,
// whose worker sends the reply. mu_ guards open_ and closing_, which both callers and workers
// touch. A connection moves from open_ to closing_ and never back; loading the same name again
// makes a new one.
class SqlFamily : public Family {
public:
    std::string name() const override { return "sql"; }

    result<void> init(FamilyHost& host) override {
        folder_ = AppPaths::for_identifier(host.context.config.identifier).config_dir;
        return {};
    }

    ~SqlFamily() override {
        // Destroying a connection runs its queue and joins its thread, and a load job uses `this`,
        // so both containers are emptied while the members still exist. Such a job then finds
        // open_ empty and moves nothing.
        decltype(open_) open;
        decltype(closing_) closing;
        {
            std::lock_guard lk(mu_);
            open.swap(open_);
            closing.swap(closing_);
        }
        // Outside the lock: a finishing job may still take it.
        open.clear();
        closing.clear();
    }

    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        const std::string& key = command;
        if (command == "load") {
            load(call, reply, key);
        } else if (command == "select" || command == "execute") {
            run(call, reply, key, command == "select");
        } else if (command == "execute_all") {
            run_all(call, reply, key);
        } else if (command == "close") {
            close(call, reply, key);
        } else {
            return false;
        }
        return true;
    }

private:
    static result<std::string> db_arg(const Invoke& call, const std::string& key) {
        auto db = take_arg(call, "db", key);
        if (!db) return db.take_error();
        if (!db->is_string()) return fail(invalid_args(key, "db", invalid_type(*db, "a string")));
        return db->get<std::string>();
    }

    void load(const Invoke& call, Reply& reply, const std::string& key) {
        auto db = db_arg(call, key);
        if (!db) return reply.reject(db.err());
        // The only place where a name is checked. The other commands merely look it up in open_,
        // which holds nothing but names that passed here.
        if (!valid_db_name(*db)) {
            return reply.reject(
                "invalid database name " + *db +
                ": expected \"sqlite:\" and a file name of letters, digits, \"_\", \".\" and \"-\"");
        }
        std::shared_ptr<SqlConnection> conn;
        {
            // Look-up and insertion share one lock, so two loads of the same name at once end up
            // with a single connection.
            std::lock_guard lk(mu_);
            auto it = open_.find(*db);
            if (it != open_.end()) {
                conn = it->second;
            } else {
                std::error_code ec;
                // SQLite creates a missing file but not its folder. An existing folder is no error
                // here.
                std::filesystem::create_directories(folder_, ec);
                if (ec) return reply.reject("cannot create the folder " + folder_ + ": " + ec.message());
                // The constructor only starts the worker, so the lock is not held while the file
                // is opened. "sqlite:vault.db" gives "<folder>/vault.db".
                conn =
                    std::make_shared<SqlConnection>(folder_ + "/" + db->substr(std::string(kPrefix).size()));
                open_[*db] = conn;
            }
        }
        // Answered behind the open (and any statement already queued), so a
        // failed open is reported here and forgotten.
        conn->post([this, conn_weak = std::weak_ptr<SqlConnection>(conn), name = *db,
                    r = std::make_shared<Reply>(std::move(reply))](sqlite3* c, const std::string& err) {
            // A null handle means that the file could not be opened or the connection was closed
            // first; `err` tells which.
            if (c) return r->resolve(name);
            r->reject(err);
            std::lock_guard lk(mu_);
            auto it = open_.find(name);
            // The name may by now belong to a newer connection, after a close and another load, so
            // the entry is removed only if it is still this one.
            if (it != open_.end() && it->second == conn_weak.lock()) {
                // Moved, not dropped: this runs on the connection's own worker, and releasing the
                // last reference here would make that thread join itself.
                closing_.push_back(std::move(it->second));
                open_.erase(it);
            }
        });
    }

    // `rows` separates the two commands: select answers with the rows, execute with the number of
    // changed rows and the last row id. Argument errors are answered at once, before the reply is
    // moved into the job.
    void run(const Invoke& call, Reply& reply, const std::string& key, bool rows) {
        auto db = db_arg(call, key);
        if (!db) return reply.reject(db.err());
        auto query = take_arg(call, "query", key);
        if (!query) return reply.reject(query.err());
        if (!query->is_string())
            return reply.reject(invalid_args(key, "query", invalid_type(*query, "a string")));
        auto values = take_optional_arg(call, "values", key);
        if (!values) return reply.reject(values.err());
        // An absent `values` counts as an empty list, so a query without parameters needs none.
        json bound = values->value_or(json::array());
        if (!bound.is_array())
            return reply.reject(invalid_args(key, "values", invalid_type(bound, "a sequence")));

        auto conn = find(*db);
        if (!conn) return reply.reject("database " + *db + " not loaded");
        // If a close comes between find and this post, the job is run at once with a null handle
        // and the reply becomes a rejection. The local shared pointer keeps the connection alive
        // meanwhile.
        conn->post([sql = query->get<std::string>(), bound = std::move(bound), rows,
                    r = std::make_shared<Reply>(std::move(reply))](sqlite3* c, const std::string& err) {
            if (!c) return r->reject(err);
            r->answer(run_sql(c, sql, bound, rows));
        });
    }

    void run_all(const Invoke& call, Reply& reply, const std::string& key) {
        auto db = db_arg(call, key);
        if (!db) return reply.reject(db.err());
        auto items = take_arg(call, "items", key);
        if (!items) return reply.reject(items.err());
        if (!items->is_array())
            return reply.reject(invalid_args(key, "items", invalid_type(*items, "a sequence")));
        auto conn = find(*db);
        if (!conn) return reply.reject("database " + *db + " not loaded");
        // Only the outer list has been checked so far; run_sql_items checks the shape of each item
        // before it begins the transaction.
        conn->post([items = std::move(*items), r = std::make_shared<Reply>(std::move(reply))](
                       sqlite3* c, const std::string& err) {
            if (!c) return r->reject(err);
            r->answer(run_sql_items(c, items));
        });
    }

    // Without `db` this closes all open files. The names are free again as soon as the lock is
    // released, while the old connections may still be working through their queues.
    void close(const Invoke& call, Reply& reply, const std::string& key) {
        auto db = take_optional_arg(call, "db", key);
        if (!db) return reply.reject(db.err());
        if (*db && !(*db)->is_string())
            return reply.reject(invalid_args(key, "db", invalid_type(**db, "a string")));
        std::vector<std::shared_ptr<SqlConnection>> done;
        {
            std::lock_guard lk(mu_);
            if (*db) {
                auto name = (*db)->get<std::string>();
                auto it = open_.find(name);
                if (it == open_.end()) return reply.reject("database " + name + " not loaded");
                done.push_back(std::move(it->second));
                open_.erase(it);
            } else {
                for (auto& [_, c] : open_) done.push_back(std::move(c));
                open_.clear();
            }
            // Copied, not moved: `done` is still needed for the finish calls below, and closing_
            // keeps the connections from being destroyed by the callbacks' own threads.
            for (auto& c : done) closing_.push_back(c);
        }
        // Resolves once every closed file has run its queue and closed.
        auto r = std::make_shared<Reply>(std::move(reply));
        // The full count is set before the first finish, since a worker may end while the loop is
        // still running. With three files it goes 3, 2, 1, 0 and the last one to close answers; it
        // is atomic because each callback runs on a different worker.
        auto remaining = std::make_shared<std::atomic<std::size_t>>(done.size());
        // With nothing open no callback would ever run, so the answer is given here.
        if (done.empty()) return r->resolve(true);
        for (auto& c : done) {
            c->finish([r, remaining] {
                if (--*remaining == 0) r->resolve(true);
            });
        }
    }

    // Returns a shared pointer of its own, so the caller can use the connection after the lock is
    // released even if it is closed meanwhile.
    std::shared_ptr<SqlConnection> find(const std::string& db) {
        std::lock_guard lk(mu_);
        auto it = open_.find(db);
        return it == open_.end() ? nullptr : it->second;
    }

    std::string folder_;
    std::mutex mu_;
    std::map<std::string, std::shared_ptr<SqlConnection>> open_;
    // Closed connections, kept until the family ends so their threads are joined off the workers.
    std::vector<std::shared_ptr<SqlConnection>> closing_;
};

}  // namespace

FamilyPtr make_sql_family() { return std::make_unique<SqlFamily>(); }

}  // namespace selvane
