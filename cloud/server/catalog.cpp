/*
 * Reads the description of schema public from PostgreSQL's system catalogue in four steps:
 * columns, unique indexes, foreign keys and functions. The rows build up a private snapshot, which
 * replaces the current one under the mutex at the very end. A failed query returns its error text
 * before that point, so readers keep the previous snapshot. The column step must come first,
 * because the index step attaches keys to tables it has already entered.
 */
#include "catalog.hpp"

#include <nlohmann/json.hpp>

namespace cloud {

namespace {
std::string err_text(const PgError& e) { return e.message; }
}  // namespace

std::optional<std::string> Catalog::load(PgConn& c) {
    auto snap = std::make_shared<CatalogSnapshot>();
    auto cols = c.exec(R"(
        SELECT cl.relname, a.attname, format_type(a.atttypid, a.atttypmod)
        FROM pg_class cl JOIN pg_namespace n ON n.oid = cl.relnamespace
        JOIN pg_attribute a ON a.attrelid = cl.oid
        WHERE n.nspname = 'public' AND cl.relkind IN ('r','v','p','m') AND a.attnum > 0 AND NOT a.attisdropped
        ORDER BY cl.relname, a.attnum)");
    if (auto* e = std::get_if<PgError>(&cols)) return err_text(*e);
    auto& cr = std::get<PgRows>(cols);
    for (int i = 0; i < cr.rows(); ++i) {
        // The first row of a relation creates its entry and later rows append to it, so the
        // query's order by attnum becomes the column order.
        auto& t = snap->tables[cr.get(i, 0)];
        t.name = cr.get(i, 0);
        t.columns.push_back({cr.get(i, 1), cr.get(i, 2)});
    }
    // Partial and expression indexes are left out because they don't make plain columns unique
    // across the whole table. Sorting indisprimary descending puts the primary key at the front of
    // unique_keys.
    auto keys = c.exec(R"(
        SELECT cl.relname, i.indisprimary,
               array_to_json(ARRAY(SELECT a.attname FROM unnest(i.indkey::int2[]) WITH ORDINALITY k(n, o)
                                   JOIN pg_attribute a ON a.attrelid = cl.oid AND a.attnum = k.n ORDER BY k.o))
        FROM pg_index i JOIN pg_class cl ON cl.oid = i.indrelid JOIN pg_namespace n ON n.oid = cl.relnamespace
        WHERE n.nspname = 'public' AND i.indisunique AND i.indpred IS NULL AND i.indexprs IS NULL
        ORDER BY cl.relname, i.indisprimary DESC, i.indexrelid)");
    if (auto* e = std::get_if<PgError>(&keys)) return err_text(*e);
    auto& kr = std::get<PgRows>(keys);
    for (int i = 0; i < kr.rows(); ++i) {
        // A find rather than operator[], so that an index on a relation the first query didn't
        // return can't create a table without columns.
        auto it = snap->tables.find(kr.get(i, 0));
        if (it == snap->tables.end()) continue;
        auto names = nlohmann::json::parse(kr.get(i, 2)).get<std::vector<std::string>>();
        if (kr.get(i, 1) == "t") it->second.primary_key = names;
        it->second.unique_keys.push_back(names);
    }
    // Both column lists are ordered by their position in the constraint, so cols[i] refers to
    // ref_cols[i]. Both tables must be in public.
    auto fks = c.exec(R"(
        SELECT con.conname, cl.relname, rc.relname,
          array_to_json(ARRAY(SELECT a.attname FROM unnest(con.conkey) WITH ORDINALITY k(n, o)
                              JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.n ORDER BY k.o)),
          array_to_json(ARRAY(SELECT a.attname FROM unnest(con.confkey) WITH ORDINALITY k(n, o)
                              JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.n ORDER BY k.o))
        FROM pg_constraint con
        JOIN pg_class cl ON cl.oid = con.conrelid JOIN pg_namespace n ON n.oid = cl.relnamespace
        JOIN pg_class rc ON rc.oid = con.confrelid JOIN pg_namespace rn ON rn.oid = rc.relnamespace
        WHERE con.contype = 'f' AND n.nspname = 'public' AND rn.nspname = 'public'
        ORDER BY con.conname)");
    if (auto* e = std::get_if<PgError>(&fks)) return err_text(*e);
    auto& fr = std::get<PgRows>(fks);
    for (int i = 0; i < fr.rows(); ++i) {
        ForeignKey fk{fr.get(i, 0), fr.get(i, 1), fr.get(i, 2),
                      nlohmann::json::parse(fr.get(i, 3)).get<std::vector<std::string>>(),
                      nlohmann::json::parse(fr.get(i, 4)).get<std::vector<std::string>>()};
        snap->foreign_keys.push_back(std::move(fk));
    }
    // prokind 'f' leaves out procedures, aggregates and window functions. A function with only
    // plain IN arguments has no proargmodes, which arrives here as JSON null.
    auto fns = c.exec(R"(
        SELECT p.proname, p.proretset, p.prorettype = 'void'::regtype, p.pronargdefaults,
          coalesce(array_to_json(p.proargnames), '[]'),
          coalesce(array_to_json(p.proargmodes::text[]), 'null'),
          array_to_json(ARRAY(SELECT format_type(x, NULL) FROM unnest(p.proargtypes::oid[]) WITH ORDINALITY u(x, o)
                              ORDER BY o))
        FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
        WHERE n.nspname = 'public' AND p.prokind = 'f' AND p.prorettype <> 'trigger'::regtype)");
    if (auto* e = std::get_if<PgError>(&fns)) return err_text(*e);
    auto& pr = std::get<PgRows>(fns);
    for (int i = 0; i < pr.rows(); ++i) {
        Function f;
        f.name = pr.get(i, 0);
        f.returns_set = pr.get(i, 1) == "t";
        f.returns_void = pr.get(i, 2) == "t";
        f.defaults = std::stoi(pr.get(i, 3));
        auto names = nlohmann::json::parse(pr.get(i, 4));
        auto modes = nlohmann::json::parse(pr.get(i, 5));
        auto types = nlohmann::json::parse(pr.get(i, 6)).get<std::vector<std::string>>();
        size_t ti = 0;
        // Names and modes cover OUT and TABLE columns too, while types holds input arguments
        // alone, so ti advances just for inputs. Names [a, total], modes [i, o] and types
        // [integer] give one argument, a integer. With no names and no modes the loop runs over
        // types and leaves the names empty.
        for (size_t k = 0; k < names.size() || (modes.is_null() && k < types.size()); ++k) {
            std::string mode = modes.is_array() && k < modes.size() ? modes[k].get<std::string>() : "i";
            if (mode != "i" && mode != "b" && mode != "v") continue;
            if (ti >= types.size()) break;
            std::string nm = k < names.size() ? names[k].get<std::string>() : "";
            f.args.emplace_back(nm, types[ti++]);
        }
        // Overloads share one entry. std::move is just a cast, so f.name is still intact when the
        // map is searched.
        snap->functions[f.name].push_back(std::move(f));
    }
    // The lock covers just the pointer swap, not the queries. A request holding the old snapshot
    // keeps it alive through its shared pointer.
    std::lock_guard lk(m_);
    snap_ = std::move(snap);
    return std::nullopt;
}

}  // namespace cloud
