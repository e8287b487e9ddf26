/*
 * Opens connections, runs statements and shares connections between threads. Both exec methods
 * hand their raw result to take, which turns it into PgRows or a PgError, so callers deal with
 * values and not with libpq pointers. In the pool, open_ counts idle and leased connections
 * together and stays within size_; acquire hands out a Lease, whose destructor calls give_back.
 */
#include "pg.hpp"

namespace cloud {

std::variant<std::unique_ptr<PgConn>, std::string> PgConn::open(const std::string& url) {
    PGconn* c = PQconnectdb(url.c_str());
    // PQconnectdb answers an object even when it fails. The message belongs to that object, so it
    // is copied before PQfinish frees it.
    if (PQstatus(c) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(c);
        PQfinish(c);
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        return msg;
    }
    PQexec(c, "SET TIME ZONE 'UTC'");
    return std::unique_ptr<PgConn>(new PgConn(c));
}

PgConn::~PgConn() { PQfinish(c_); }

bool PgConn::healthy() const { return PQstatus(c_) == CONNECTION_OK; }

std::string PgConn::literal(const std::string& value) {
    char* s = PQescapeLiteral(c_, value.data(), value.size());
    if (!s) return "NULL";
    std::string out(s);
    PQfreemem(s);
    return out;
}

// Takes ownership of r: PgRows keeps it on success and PQclear frees it on failure. A null result
// counts as a fatal error.
pg_result<PgRows> PgConn::take(PGresult* r) {
    auto st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return PgRows(r);
    PgError e;
    auto field = [&](int code) {
        const char* v = r ? PQresultErrorField(r, code) : nullptr;
        return std::string(v ? v : "");
    };
    e.sqlstate = field(PG_DIAG_SQLSTATE);
    e.message = field(PG_DIAG_MESSAGE_PRIMARY);
    e.detail = field(PG_DIAG_MESSAGE_DETAIL);
    e.hint = field(PG_DIAG_MESSAGE_HINT);
    // With a lost connection the result has no fields, so the text comes from the connection.
    if (e.message.empty()) {
        e.message = PQerrorMessage(c_);
        while (!e.message.empty() && e.message.back() == '\n') e.message.pop_back();
    }
    if (r) PQclear(r);
    return e;
}

pg_result<PgRows> PgConn::exec(const std::string& sql, const std::vector<Param>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    // A null pointer is how libpq is told SQL NULL. The pointers borrow from params, which
    // outlives the call.
    for (auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    return take(PQexecParams(c_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr,
                             nullptr, 0));
}

pg_result<PgRows> PgConn::exec_simple(const std::string& sql) {
    // PQexec answers the last statement's result; earlier failures abort the batch and surface here.
    return take(PQexec(c_, sql.c_str()));
}

std::variant<PgPool::Lease, std::string> PgPool::acquire() {
    std::unique_lock lk(m_);
    for (;;) {
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            if (c->healthy()) return Lease(this, std::move(c));
            // The dead connection is closed as c goes out of scope, and its slot is free for a new
            // one.
            --open_;
            continue;
        }
        if (open_ < size_) {
            // The slot is claimed before unlocking, so threads connecting at the same time cannot
            // exceed size_, and a slow connect does not block the others.
            ++open_;
            lk.unlock();
            auto c = PgConn::open(url_);
            if (auto* msg = std::get_if<std::string>(&c)) {
                lk.lock();
                --open_;
                // The failed attempt freed a slot, so one waiter is woken to try it.
                cv_.notify_one();
                return "The database is unreachable: " + *msg;
            }
            return Lease(this, std::move(std::get<0>(c)));
        }
        cv_.wait(lk);
    }
}

void PgPool::give_back(std::unique_ptr<PgConn> c) {
    std::lock_guard lk(m_);
    // A connection still inside a transaction is closed instead of reused, since the next user
    // would inherit its role and claims.
    if (c->healthy() && PQtransactionStatus(c->raw()) == PQTRANS_IDLE) {
        idle_.push_back(std::move(c));
    } else {
        --open_;
    }
    cv_.notify_one();
}

}  // namespace cloud
