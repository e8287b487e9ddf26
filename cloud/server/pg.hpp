// libpq access: one RAII connection type, query results, and a bounded pool.
// A PgConn is used by one thread at a time; PgPool is thread-safe.
#pragma once

#include <libpq-fe.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "result.hpp"

namespace cloud {

// A database failure with the server's SQLSTATE and texts (empty state for a lost connection).
struct PgError {
    std::string sqlstate, message, detail, hint;
};

struct PgResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};

class PgRows {
public:
    explicit PgRows(PGresult* r) : r_(r) {}
    int rows() const { return PQntuples(r_.get()); }
    int cols() const { return PQnfields(r_.get()); }
    bool null(int row, int col) const { return PQgetisnull(r_.get(), row, col); }
    std::string get(int row, int col) const { return PQgetvalue(r_.get(), row, col); }
    std::optional<std::string> opt(int row, int col) const {
        if (null(row, col)) return std::nullopt;
        return get(row, col);
    }
    std::string name(int col) const { return PQfname(r_.get(), col); }
    long long affected() const {
        const char* t = PQcmdTuples(r_.get());
        return t && *t ? std::stoll(t) : 0;
    }

private:
    std::unique_ptr<PGresult, PgResultDeleter> r_;
};

using Param = std::optional<std::string>;

template <class T>
using pg_result = std::variant<T, PgError>;

class PgConn {
public:
    static std::variant<std::unique_ptr<PgConn>, std::string> open(const std::string& url);
    ~PgConn();
    PgConn(const PgConn&) = delete;
    PgConn& operator=(const PgConn&) = delete;

    // One statement with bound parameters (text format, types inferred by the server).
    pg_result<PgRows> exec(const std::string& sql, const std::vector<Param>& params = {});
    // One or more statements without parameters.
    pg_result<PgRows> exec_simple(const std::string& sql);
    std::string literal(const std::string& value);
    bool healthy() const;
    PGconn* raw() { return c_; }

private:
    explicit PgConn(PGconn* c) : c_(c) {}
    pg_result<PgRows> take(PGresult* r);
    PGconn* c_;
};

class PgPool {
public:
    PgPool(std::string url, size_t size) : url_(std::move(url)), size_(size) {}

    class Lease {
    public:
        Lease(PgPool* pool, std::unique_ptr<PgConn> c) : pool_(pool), c_(std::move(c)) {}
        Lease(Lease&&) = default;
        ~Lease() {
            if (c_) pool_->give_back(std::move(c_));
        }
        PgConn* operator->() { return c_.get(); }
        PgConn& operator*() { return *c_; }

    private:
        PgPool* pool_;
        std::unique_ptr<PgConn> c_;
    };

    // Waits for a free connection, opening one while below the size; error text when PostgreSQL is unreachable.
    std::variant<Lease, std::string> acquire();

private:
    void give_back(std::unique_ptr<PgConn> c);
    std::string url_;
    size_t size_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<PgConn>> idle_;
    size_t open_ = 0;
};

// Runs `body` in one transaction as `role` ("anon", "authenticated", "service_role" or "" for
// the superuser) with the request's JWT claims set, like the REST gateway of a hosted backend.
// Commits when body answers without error, rolls back otherwise.
template <class F>
auto in_request_tx(PgConn& c, const std::string& role, const std::string& claims_json, F&& body)
    -> decltype(body(c)) {
    std::string begin = "BEGIN";
    if (!role.empty()) begin += "; SET LOCAL ROLE " + role;  // role is one of the fixed names above
    begin += "; SELECT set_config('request.jwt.claims', " + c.literal(claims_json) + ", true)";
    auto b = c.exec_simple(begin);
    if (auto* e = std::get_if<PgError>(&b)) return *e;
    auto r = body(c);
    if (r.index() == 0) {
        auto cm = c.exec_simple("COMMIT");
        if (auto* e = std::get_if<PgError>(&cm)) return *e;
    } else {
        c.exec_simple("ROLLBACK");
    }
    return r;
}

}  // namespace cloud
