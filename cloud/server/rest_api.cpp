/*
 * Answers table and function requests by building one main SQL statement and letting PostgreSQL
 * produce the JSON text. handle_rest finds the target in a catalogue snapshot; for tables, the
 * query string is sorted into one Refine per embed path, which Builder and the helpers around it
 * turn into SQL while Sql gathers the bound values. The statement runs through in_request_tx with
 * the caller's role and claims, and shape builds the reply for tables. Errors found while building
 * are returned as Failure values before a connection is taken.
 */
#include "rest_api.hpp"

#include <map>
#include <set>

#include "api_common.hpp"
#include "rest_query.hpp"

namespace cloud {

using nlohmann::json;
using rest::Cond;
using rest::OrderItem;
using rest::SelectItem;

namespace {

// Carries an error found while the SQL is being built. Errors from the database are PgError
// instead and leave through pg_error_response.
struct Failure {
    int status;
    std::string code, message, details, hint;
};

template <class T>
using rr = std::variant<T, Failure>;

Failure bad(std::string msg, std::string code = "PGRST100", std::string details = "") {
    return Failure{400, std::move(code), std::move(msg), std::move(details), ""};
}

Response to_response(const Failure& f) { return rest_error(f.status, f.code, f.message, f.details, f.hint); }

// Per-resource query refinements: filters, order, limit and offset of the root ("") or an embed path.
struct Refine {
    std::vector<Cond> conds;
    std::vector<OrderItem> order;
    // Unset differs from zero: limit=0 really asks for no rows, while no limit leaves the choice
    // to the caller of the query.
    std::optional<long long> limit, offset;
};

// One instance serves a whole statement, nested embeds included. A placeholder's number is the
// position of its value in params, so fragments can be built in one order and joined in another:
// the third value bound is $3 wherever its text ends up. The alias counter keeps subqueries from
// clashing in the same way.
struct Sql {
    std::vector<Param> params;
    int aliases = 0;
    std::string bind(std::string v) {
        params.emplace_back(std::move(v));
        return "$" + std::to_string(params.size());
    }
    std::string alias() { return "_a" + std::to_string(++aliases); }
};

// A cast name is written into the SQL as plain text and cannot be bound, so projection accepts
// just the names in this list.
const std::set<std::string> kCasts = {"text",   "integer", "int",   "int4",  "int8",        "bigint",
                                      "numeric", "float8", "real",  "boolean", "bool",      "json",
                                      "jsonb",  "date",    "uuid",  "timestamptz", "timestamp"};

// The exceptions of stoll for empty, non-numeric or too large text and the one thrown here all end
// in the same error. Comparing used with the length refuses trailing text such as 10x, which stoll
// alone would read as 10.
rr<long long> parse_count(const std::string& v, const char* what) {
    try {
        size_t used = 0;
        long long n = std::stoll(v, &used);
        if (used != v.size() || n < 0) throw std::invalid_argument(what);
        return n;
    } catch (...) {
        return bad(std::string("\"failed to parse ") + what + " parameter (" + v + ")\"");
    }
}

// Writes a PostgreSQL array literal with each item in quotes, so commas, braces and the word NULL
// inside an item stay plain text. The items a,b and x"y become {"a,b","x\"y"}. An empty list gives
// {}, which matches no row with = ANY.
std::string array_literal(const std::vector<std::string>& items) {
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out.push_back(',');
        out.push_back('"');
        for (char c : items[i]) {
            if (c == '"' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
        out.push_back('"');
    }
    out.push_back('}');
    return out;
}

// 42703 is PostgreSQL's own code for an undefined column.
Failure no_column(const Table& t, const std::string& c) {
    return Failure{400, "42703", "column " + t.name + "." + c + " does not exist", "", ""};
}

// Turns one condition, or a tree of them, into SQL for the table aliased a. It calls itself for
// the children of a group and puts the group in parentheses, so a surrounding AND or NOT applies
// to it as a whole. An any group of a equal to 1 and b greater than 2 becomes (_t.a = $1 OR _t.b >
// $2), leaving out the quoting of names.
rr<std::string> cond_sql(const Table& t, const Cond& c, const std::string& a, Sql& q) {
    std::string out;
    if (c.group) {
        // An empty pair of parentheses is not valid SQL, so a group without children becomes a
        // constant.
        if (c.children.empty()) return std::string(c.negate ? "false" : "true");
        for (size_t i = 0; i < c.children.size(); ++i) {
            auto part = cond_sql(t, c.children[i], a, q);
            if (auto* f = std::get_if<Failure>(&part)) return *f;
            if (i) out += c.any ? " OR " : " AND ";
            out += std::get<std::string>(part);
        }
        out = "(" + out + ")";
    } else {
        // An unknown column is reported here, before its name gets into any SQL.
        if (!t.column(c.column)) return no_column(t, c.column);
        std::string col = a + "." + quote_ident(c.column);
        static const std::map<std::string, std::string> cmp = {{"eq", "="},   {"neq", "<>"}, {"gt", ">"},
                                                               {"gte", ">="}, {"lt", "<"},   {"lte", "<="},
                                                               {"match", "~"}, {"imatch", "~*"}};
        if (auto it = cmp.find(c.op); it != cmp.end()) {
            // The regular expression operators work on text, so the column is cast and other types
            // can be matched too.
            bool text_op = c.op == "match" || c.op == "imatch";
            out = (text_op ? col + "::text" : col) + " " + it->second + " " + q.bind(c.value);
        } else if (c.op == "like" || c.op == "ilike") {
            std::string pattern = c.value;
            // The star stands in for the percent sign, which would have to be escaped in a URL:
            // Ann* becomes Ann%.
            for (auto& ch : pattern)
                if (ch == '*') ch = '%';
            out = col + "::text " + (c.op == "like" ? "LIKE " : "ILIKE ") + q.bind(pattern);
        } else if (c.op == "in") {
            // The whole list is one parameter, so the number of placeholders does not depend on
            // how many items it has.
            out = col + " = ANY(" + q.bind(array_literal(c.list)) + ")";
        } else if (c.op == "isdistinct") {
            // Compares NULL like an ordinary value, where <> would give NULL and drop the row.
            out = col + " IS DISTINCT FROM " + q.bind(c.value);
        } else if (c.op == "is") {
            std::string v = c.value == "not_null" ? "NOT NULL" : c.value;
            for (auto& ch : v) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            out = col + " IS " + v;
        } else {
            return bad("unknown operator " + c.op);
        }
    }
    // NOT binds more loosely than the comparisons above, so NOT a = $1 already means NOT (a = $1).
    return c.negate ? "NOT " + out : out;
}

// Joins the conditions of one resource with AND. With none it answers true, so callers can put the
// result after WHERE or between other conditions without a special case.
rr<std::string> where_sql(const Table& t, const Refine& r, const std::string& a, Sql& q) {
    Cond all;
    all.group = true;
    all.children = r.conds;
    if (all.children.empty()) return std::string("true");
    return cond_sql(t, all, a, q);
}

// The result starts with a space, or is empty when no order was asked for, so it can be appended
// as it is. Without nulls_first PostgreSQL's default holds: nulls last for ASC, first for DESC.
rr<std::string> order_sql(const Table& t, const Refine& r, const std::string& a) {
    if (r.order.empty()) return std::string();
    std::string out = " ORDER BY ";
    for (size_t i = 0; i < r.order.size(); ++i) {
        auto& o = r.order[i];
        if (!t.column(o.column)) return no_column(t, o.column);
        if (i) out += ", ";
        out += a + "." + quote_ident(o.column) + (o.desc ? " DESC" : " ASC");
        if (o.nulls_first) out += *o.nulls_first ? " NULLS FIRST" : " NULLS LAST";
    }
    return out;
}

// to_one is true when the starting table holds the key columns, so at most one row is embedded as
// an object; otherwise the other table's rows are embedded as a list. fk points into the catalogue
// snapshot and is valid as long as that is held.
struct Relation {
    const ForeignKey* fk;
    bool to_one;
};

// Looks for foreign keys between the two tables in either direction and insists on exactly one
// match. Two keys from posts to users, say author_id and editor_id, give the 300 error until a
// hint picks one.
rr<Relation> find_relation(const CatalogSnapshot& cat, const Table& from, const std::string& to,
                           const std::string& hint) {
    std::vector<Relation> found;
    for (auto& fk : cat.foreign_keys) {
        // Both directions are tested on their own, because a key from a table to itself satisfies
        // both.
        bool one = fk.table == from.name && fk.ref_table == to;
        bool many = fk.table == to && fk.ref_table == from.name;
        for (bool dir : {true, false}) {
            if (dir ? !one : !many) continue;
            // A hint may be the name of the constraint or, for a key of one column, the name of
            // that column.
            if (!hint.empty() && fk.name != hint && !(fk.cols.size() == 1 && fk.cols[0] == hint)) continue;
            found.push_back({&fk, dir});
        }
    }
    if (found.empty())
        return Failure{400, "PGRST200",
                       "Could not find a relationship between '" + from.name + "' and '" + to +
                           "' in the schema cache",
                       "", ""};
    if (found.size() > 1)
        return Failure{300, "PGRST201",
                       "Could not embed because more than one relationship was found for '" + from.name +
                           "' and '" + to + "'",
                       "", "Try changing '" + to + "' to one of the relationship names"};
    return found[0];
}

// Holds references to the snapshot, the refinements and the statement's Sql, so it must not
// outlive the request that made them.
struct Builder {
    const CatalogSnapshot& cat;
    const std::map<std::string, Refine>& refine;
    Sql& q;

    // Builds the select list for one table, calling itself for embeds. path names this level,
    // empty for the root, and is how an embed finds its refinements. Inner embeds add conditions
    // to inner_where, each starting with AND, for the caller to append to the WHERE of this level.
    rr<std::string> projection(const Table& t, const std::vector<SelectItem>& items, const std::string& a,
                               const std::string& path, std::string& inner_where) {
        std::string out;
        for (auto& it : items) {
            std::string part;
            if (it.kind == SelectItem::Star) {
                part = a + ".*";
            } else if (it.kind == SelectItem::Field) {
                if (!t.column(it.name)) return no_column(t, it.name);
                part = a + "." + quote_ident(it.name);
                if (!it.cast.empty()) {
                    if (!kCasts.count(it.cast)) return bad("unsupported cast " + it.cast);
                    part += "::" + it.cast;
                }
                part += " AS " + quote_ident(it.alias.empty() ? it.name : it.alias);
            } else {
                const Table* other = cat.table(it.name);
                if (!other)
                    return Failure{400, "PGRST200",
                                   "Could not find a relationship between '" + t.name + "' and '" + it.name +
                                       "' in the schema cache",
                                   "", ""};
                auto rel = find_relation(cat, t, it.name, it.hint);
                if (auto* f = std::get_if<Failure>(&rel)) return *f;
                auto& r = std::get<Relation>(rel);
                // The alias replaces the name for refinements too: with writer:users(*) a filter
                // has to be written writer.name=eq.Ann. One level further down the path becomes
                // writer.posts.
                std::string key = it.alias.empty() ? it.name : it.alias;
                std::string sub_path = path.empty() ? key : path + "." + key;
                // e names the embedded table inside the subquery and x the finished subquery,
                // which row_to_json and json_agg take as a whole row.
                std::string e = q.alias(), x = q.alias();
                std::string join;
                // Pairs the columns of a composite key one by one. For posts.user_id referring to
                // users.id, embedding users in posts gives e.id = a.user_id, and embedding posts
                // in users gives e.user_id = a.id.
                for (size_t i = 0; i < r.fk->cols.size(); ++i) {
                    if (i) join += " AND ";
                    if (r.to_one)
                        join += e + "." + quote_ident(r.fk->ref_cols[i]) + " = " + a + "." + quote_ident(r.fk->cols[i]);
                    else
                        join += e + "." + quote_ident(r.fk->cols[i]) + " = " + a + "." + quote_ident(r.fk->ref_cols[i]);
                }
                // A named empty object lets rf stay a plain reference when the path has no
                // refinements, with nothing copied.
                static const Refine none;
                auto rit = refine.find(sub_path);
                const Refine& rf = rit == refine.end() ? none : rit->second;
                std::string nested_where;
                auto proj = projection(*other, it.children, e, sub_path, nested_where);
                if (auto* f = std::get_if<Failure>(&proj)) return *f;
                auto w = where_sql(*other, rf, e, q);
                if (auto* f = std::get_if<Failure>(&w)) return *f;
                auto ord = order_sql(*other, rf, e);
                if (auto* f = std::get_if<Failure>(&ord)) return *f;
                std::string body = "SELECT " + std::get<std::string>(proj) + " FROM public." + quote_ident(other->name) +
                                   " " + e + " WHERE " + join + " AND " + std::get<std::string>(w) + nested_where;
                std::string expr;
                // A subquery used as a value may return one row at most, which LIMIT 1 ensures.
                // With no match the embed is null.
                if (r.to_one) {
                    expr = "(SELECT row_to_json(" + x + ") FROM (" + body + " LIMIT 1) " + x + ")";
                    // The subquery is repeated in the outer WHERE to drop rows without a match.
                    // Its numbered placeholders are simply reused, so nothing is bound twice.
                    if (it.inner) inner_where += " AND " + expr + " IS NOT NULL";
                } else {
                    body += std::get<std::string>(ord);
                    if (rf.limit) body += " LIMIT " + std::to_string(*rf.limit);
                    if (rf.offset) body += " OFFSET " + std::to_string(*rf.offset);
                    // json_agg over no rows gives NULL, so coalesce supplies the empty list.
                    expr = "coalesce((SELECT json_agg(" + x + ") FROM (" + body + ") " + x + "), '[]'::json)";
                    // Compared as text because the json type has no equality operator.
                    if (it.inner) inner_where += " AND " + expr + "::text <> '[]'";
                }
                part = expr + " AS " + quote_ident(key);
            }
            if (!out.empty()) out += ", ";
            out += part;
        }
        // An empty item list falls back to all columns, since the SQL built around it needs a
        // select list.
        if (out.empty()) out = a + ".*";
        return out;
    }
};

// These keys are read elsewhere and must not be taken for filters on columns of that name.
bool reserved_root(const std::string& k) {
    return k == "select" || k == "columns" || k == "on_conflict";
}

// Sorts the query parameters by the resource they apply to. The part before the last dot is the
// embed path and the rest the column or keyword: author.name=eq.Ann is filed under author as a
// filter on name, and limit=5 under the empty root path.
rr<std::map<std::string, Refine>> collect_refinements(const Request& req) {
    std::map<std::string, Refine> out;
    // Creates the root entry even when no parameter mentions it, because read_rows and write_rows
    // fetch it with at(""), which throws on a missing key.
    out[""];
    for (auto& [key, value] : req.query) {
        if (reserved_root(key)) continue;
        std::string path, last = key;
        bool negate_logic = false;
        auto dot = key.rfind('.');
        if (dot != std::string::npos) {
            path = key.substr(0, dot);
            last = key.substr(dot + 1);
            // A trailing not belongs to the logic keyword and not to the path: not.or goes to the
            // root, and books.not.or is cut by four characters to books.
            if (path == "not" || (path.size() > 4 && path.substr(path.size() - 4) == ".not")) {
                // not.or=(...) / embed.not.or=(...)
                negate_logic = true;
                path = path == "not" ? "" : path.substr(0, path.size() - 4);
            }
        }
        // Filters on one path add up, so id=gt.1 and id=lt.9 must both hold. A repeated order,
        // limit or offset replaces the one before.
        Refine& r = out[path];
        if (last == "order") {
            auto o = rest::parse_order(value);
            if (!o) return bad(o.err());
            r.order = *o;
        } else if (last == "limit" || last == "offset") {
            auto n = parse_count(value, last.c_str());
            if (auto* f = std::get_if<Failure>(&n)) return *f;
            (last == "limit" ? r.limit : r.offset) = std::get<long long>(n);
        } else if (last == "or" || last == "and") {
            auto c = rest::parse_logic(last == "or", negate_logic, value);
            if (!c) return bad(c.err());
            r.conds.push_back(*c);
        } else {
            auto c = rest::parse_filter(last, value);
            if (!c) return bad(c.err());
            r.conds.push_back(*c);
        }
    }
    return out;
}

struct Prefs {
    std::string ret = "minimal";
    bool merge = false, ignore = false, count = false, missing_default = false;
};

// Splits the Prefer header at commas, trims spaces and ignores items it does not know. Without a
// comma left, comma is set to the end of the text, so the last item is still read and the loop
// then stops.
Prefs parse_prefer(const Request& req) {
    Prefs p;
    std::string all = req.header("prefer");
    size_t pos = 0;
    while (pos <= all.size()) {
        auto comma = all.find(',', pos);
        if (comma == std::string::npos) comma = all.size();
        std::string item = all.substr(pos, comma - pos);
        while (!item.empty() && item.front() == ' ') item.erase(item.begin());
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (item.rfind("return=", 0) == 0) p.ret = item.substr(7);
        if (item == "resolution=merge-duplicates") p.merge = true;
        if (item == "resolution=ignore-duplicates") p.ignore = true;
        // All three kinds of count are answered with an exact one.
        if (item == "count=exact" || item == "count=planned" || item == "count=estimated") p.count = true;
        if (item == "missing=default") p.missing_default = true;
        pos = comma + 1;
    }
    return p;
}

bool wants_single(const Request& req) {
    return req.header("accept").find("application/vnd.pgrst.object+json") != std::string::npos;
}

Response single_failure(long long n) {
    return rest_error(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                      "The result contains " + std::to_string(n) + " rows");
}

std::string strip_quotes(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// Runs the final statement, which answers (json text, row count), and shapes the response.
struct Outcome {
    std::optional<std::string> body;
    long long rows = 0;
    // -1 means not counted and appears as * in Content-Range.
    long long total = -1;
};

// Builds the reply from what the statement answered. offset is used just for the Content-Range
// header, as the rows have already been cut to the page.
Response shape(const Request& req, int ok_status, const Outcome& o, bool representation, long long offset,
               bool single) {
    Response r;
    if (single) {
        if (o.rows != 1) return single_failure(o.rows);
        auto arr = json::parse(o.body ? *o.body : "[]", nullptr, false);
        r = Response::raw_json(ok_status, arr.is_array() && !arr.empty() ? arr[0].dump() : "null");
        // Cleared so that the content type set by raw_json is replaced by the single-object one.
        r.headers.clear();
        r.set("Content-Type", "application/vnd.pgrst.object+json; charset=utf-8");
    } else if (representation) {
        r = Response::raw_json(ok_status, o.body ? *o.body : "[]");
    } else {
        // Without a representation ok_status is not used: a POST answers 201 and other methods
        // 204.
        r = Response::empty(req.method == "POST" ? 201 : 204);
    }
    std::string total = o.total >= 0 ? std::to_string(o.total) : "*";
    if (o.rows > 0)
        r.set("Content-Range", std::to_string(offset) + "-" + std::to_string(offset + o.rows - 1) + "/" + total);
    else
        r.set("Content-Range", "*/" + total);
    // A HEAD request has run the same query as a GET, so its headers agree; just the body is
    // dropped.
    if (req.method == "HEAD") r.body.clear();
    return r;
}

Response read_rows(const Request& req, Services& s, const Caller& who, const CatalogSnapshot& cat, const Table& t) {
    auto refs = collect_refinements(req);
    if (auto* f = std::get_if<Failure>(&refs)) return to_response(*f);
    auto& refine = std::get<std::map<std::string, Refine>>(refs);
    auto items = rest::parse_select(req.param("select").value_or("*"));
    if (!items) return to_response(bad(items.err()));
    Sql q;
    Builder b{cat, refine, q};
    std::string inner_where;
    auto proj = b.projection(t, *items, "_t", "", inner_where);
    if (auto* f = std::get_if<Failure>(&proj)) return to_response(*f);
    const Refine& root = refine.at("");
    auto w = where_sql(t, root, "_t", q);
    if (auto* f = std::get_if<Failure>(&w)) return to_response(*f);
    auto ord = order_sql(t, root, "_t");
    if (auto* f = std::get_if<Failure>(&ord)) return to_response(*f);
    long long limit = root.limit.value_or(-1);
    // With max_rows at 1000, a missing limit or limit=5000 becomes 1000 and limit=50 stays. With
    // no cap and no limit the value remains -1, and no LIMIT is written.
    if (s.cfg.max_rows > 0 && (limit < 0 || limit > s.cfg.max_rows)) limit = s.cfg.max_rows;
    long long offset = root.offset.value_or(0);
    // Kept as a separate piece so the page and the count use the same table and conditions; the
    // count leaves out limit and offset.
    std::string from = " FROM public." + quote_ident(t.name) + " _t WHERE " + std::get<std::string>(w) + inner_where;
    std::string inner = "SELECT " + std::get<std::string>(proj) + from + std::get<std::string>(ord);
    if (limit >= 0) inner += " LIMIT " + std::to_string(limit);
    if (offset) inner += " OFFSET " + std::to_string(offset);
    // An aggregate without GROUP BY answers one row even when nothing matches, so reading row 0
    // below needs no check.
    std::string sql = "SELECT coalesce(json_agg(_x), '[]'::json)::text, count(*) FROM (" + inner + ") _x";
    auto prefs = parse_prefer(req);
    std::string count_sql = prefs.count ? "SELECT count(*)" + from : "";

    auto lease = s.pool.acquire();
    if (auto* msg = std::get_if<std::string>(&lease)) return rest_error(503, "PGRST000", *msg);
    auto& conn = std::get<PgPool::Lease>(lease);
    Outcome o;
    // The 0 returned by the body carries no meaning beyond success: in_request_tx commits on the
    // first alternative and rolls back on a PgError. Page and count run in this one transaction,
    // under the same role.
    auto res = in_request_tx(*conn, who.role, who.claims_json, [&](PgConn& c) -> pg_result<int> {
        auto r = c.exec(sql, q.params);
        if (auto* e = std::get_if<PgError>(&r)) return *e;
        auto& rows = std::get<PgRows>(r);
        o.body = rows.get(0, 0);
        o.rows = std::stoll(rows.get(0, 1));
        if (!count_sql.empty()) {
            auto cr = c.exec(count_sql, q.params);
            if (auto* e = std::get_if<PgError>(&cr)) return *e;
            o.total = std::stoll(std::get<PgRows>(cr).get(0, 0));
        }
        return 0;
    });
    if (auto* e = std::get_if<PgError>(&res)) return pg_error_response(*e, who.role);
    return shape(req, 200, o, true, offset, wants_single(req));
}

// Builds the INSERT, UPDATE or DELETE first, then wraps it in a query that counts the changed rows
// and, if wanted, returns them. Everything runs as one statement, so the rows sent back are those
// the write touched.
Response write_rows(const Request& req, Services& s, const Caller& who, const CatalogSnapshot& cat, const Table& t) {
    auto prefs = parse_prefer(req);
    bool single = wants_single(req);
    // A client asking for a single object expects to see it, so that implies a representation
    // whatever the Prefer header says.
    bool representation = prefs.ret == "representation" || single;
    auto refs = collect_refinements(req);
    if (auto* f = std::get_if<Failure>(&refs)) return to_response(*f);
    auto& refine = std::get<std::map<std::string, Refine>>(refs);
    const Refine& root = refine.at("");
    Sql q;
    std::string write;  // the data-modifying statement, RETURNING _t.*

    json body;
    if (req.method != "DELETE") {
        // An empty body is read as null. It parses, and is then refused by the array or object
        // check of the method.
        body = json::parse(req.body.empty() ? "null" : req.body, nullptr, false);
        if (body.is_discarded()) return rest_error(400, "PGRST102", "Empty or invalid json");
    }
    if (req.method == "POST") {
        // A lone object is treated as a list of one, so a single code path handles both.
        if (body.is_object()) body = json::array({body});
        if (!body.is_array()) return rest_error(400, "PGRST102", "Empty or invalid json");
        for (auto& row : body)
            if (!row.is_object()) return rest_error(400, "PGRST102", "All object keys must match");
        std::vector<std::string> cols;
        // When given, this list decides which columns are written, and other keys in the rows are
        // ignored.
        if (auto c = req.param("columns")) {
            for (auto& part : rest::split_top(*c)) cols.push_back(strip_quotes(part));
        } else {
            // Otherwise the columns are all keys found in any row. For [{"a":1},{"a":2,"b":3}]
            // they are a and b, and the first row gets NULL for b.
            std::set<std::string> seen;
            for (auto& row : body)
                for (auto& [k, _] : row.items())
                    if (seen.insert(k).second) cols.push_back(k);
        }
        for (auto& c : cols)
            if (!t.column(c))
                return rest_error(400, "PGRST204",
                                  "Could not find the '" + c + "' column of '" + t.name + "' in the schema cache");
        // Nothing to insert is a success with no rows. It comes after the column check, so an
        // unknown name in columns is still reported.
        if (body.empty()) {
            Outcome o;
            o.body = "[]";
            return shape(req, 201, o, representation, 0, single);
        }
        std::string list;
        for (auto& c : cols) list += (list.empty() ? "" : ", ") + quote_ident(c);
        std::string target = "public." + quote_ident(t.name);
        if (cols.empty()) {
            write = "INSERT INTO " + target + " AS _t DEFAULT VALUES";
        } else {
            // The whole body is one parameter however many rows it has, and the table's row type
            // makes PostgreSQL convert each value to its column's type.
            write = "INSERT INTO " + target + " AS _t (" + list + ") SELECT " + list +
                    " FROM json_populate_recordset(null::" + target + ", " + q.bind(body.dump()) + "::json)";
        }
        if (prefs.merge || prefs.ignore) {
            std::vector<std::string> target_cols;
            if (auto oc = req.param("on_conflict")) {
                for (auto& part : rest::split_top(*oc)) {
                    auto n = strip_quotes(part);
                    if (!t.column(n)) return to_response(no_column(t, n));
                    target_cols.push_back(n);
                }
            } else {
                // Without on_conflict the primary key decides what counts as a duplicate.
                target_cols = t.primary_key;
            }
            if (target_cols.empty())
                return rest_error(400, "PGRST100", "An upsert on '" + t.name + "' needs on_conflict columns");
            std::string tl;
            for (auto& c : target_cols) tl += (tl.empty() ? "" : ", ") + quote_ident(c);
            write += " ON CONFLICT (" + tl + ")";
            std::string set;
            for (auto& c : cols) set += (set.empty() ? "" : ", ") + quote_ident(c) + " = EXCLUDED." + quote_ident(c);
            // DO UPDATE needs at least one assignment, so an insert without columns falls back to
            // DO NOTHING. If both resolutions are asked for, ignoring wins. EXCLUDED is the row
            // that was about to be inserted.
            if (prefs.ignore || set.empty())
                write += " DO NOTHING";
            else
                write += " DO UPDATE SET " + set;
        }
    } else if (req.method == "PATCH") {
        if (!body.is_object()) return rest_error(400, "PGRST102", "Empty or invalid json");
        std::string set;
        for (auto& [k, _] : body.items()) {
            if (!t.column(k))
                return rest_error(400, "PGRST204",
                                  "Could not find the '" + k + "' column of '" + t.name + "' in the schema cache");
            // Just the keys in the body are assigned. _b has all the table's columns, with NULL
            // for those the client left out, and these must not overwrite stored values.
            set += (set.empty() ? "" : ", ") + quote_ident(k) + " = _b." + quote_ident(k);
        }
        // An UPDATE with an empty SET is not valid SQL, so an empty object answers at once with no
        // rows changed.
        if (set.empty()) {
            Outcome o;
            o.body = "[]";
            return shape(req, 200, o, representation, 0, single);
        }
        std::string target = "public." + quote_ident(t.name);
        // Bound before the filters, so the body is $1 and the filter values start at $2.
        std::string bound = q.bind(body.dump());
        auto w = where_sql(t, root, "_t", q);
        if (auto* f = std::get_if<Failure>(&w)) return to_response(*f);
        write = "UPDATE " + target + " AS _t SET " + set + " FROM json_populate_record(null::" + target + ", " +
                bound + "::json) _b WHERE " + std::get<std::string>(w);
    } else {  // DELETE
        auto w = where_sql(t, root, "_t", q);
        if (auto* f = std::get_if<Failure>(&w)) return to_response(*f);
        write = "DELETE FROM public." + quote_ident(t.name) + " AS _t WHERE " + std::get<std::string>(w);
    }
    // Returning whole rows lets the outer query pick columns, resolve embeds and count.
    write += " RETURNING _t.*";

    std::string sql;
    if (representation) {
        auto items = rest::parse_select(req.param("select").value_or("*"));
        if (!items) return to_response(bad(items.err()));
        Builder b{cat, refine, q};
        std::string inner_where;
        auto proj = b.projection(t, *items, "_t", "", inner_where);
        if (auto* f = std::get_if<Failure>(&proj)) return to_response(*f);
        // _w is given the alias _t, so a projection built for the table also works on the changed
        // rows.
        sql = "WITH _w AS (" + write + ") SELECT coalesce(json_agg(_x), '[]'::json)::text, count(*) FROM (SELECT " +
              std::get<std::string>(proj) + " FROM _w _t) _x";
    } else {
        // NULL holds the place of the body, so both forms are read the same way: column 0 the
        // text, column 1 the count.
        sql = "WITH _w AS (" + write + ") SELECT NULL, count(*) FROM _w";
    }

    auto lease = s.pool.acquire();
    if (auto* msg = std::get_if<std::string>(&lease)) return rest_error(503, "PGRST000", *msg);
    auto& conn = std::get<PgPool::Lease>(lease);
    Outcome o;
    bool single_failed = false;
    auto res = in_request_tx(*conn, who.role, who.claims_json, [&](PgConn& c) -> pg_result<int> {
        auto r = c.exec(sql, q.params);
        if (auto* e = std::get_if<PgError>(&r)) return *e;
        auto& rows = std::get<PgRows>(r);
        o.body = rows.opt(0, 0);
        o.rows = std::stoll(rows.get(0, 1));
        // For a write the total is the number of rows changed.
        if (prefs.count) o.total = o.rows;
        if (single && o.rows != 1) {
            single_failed = true;
            return PgError{"PGRST116", "", "", ""};  // rolls the write back
        }
        return 0;
    });
    // Checked before res, which at this point holds the made-up error that caused the rollback,
    // with no text for the client.
    if (single_failed) return single_failure(o.rows);
    if (auto* e = std::get_if<PgError>(&res)) return pg_error_response(*e, who.role);
    return shape(req, req.method == "POST" ? 201 : 200, o, representation, 0, single);
}

// Picks an overload by argument names, calls it with named arguments and turns the result into
// JSON.
Response call_rpc(const Request& req, Services& s, const Caller& who, const CatalogSnapshot& cat,
                  const std::string& name) {
    json args = json::object();
    if (req.method == "POST") {
        if (!req.body.empty()) {
            args = json::parse(req.body, nullptr, false);
            if (!args.is_object()) return rest_error(400, "PGRST102", "Empty or invalid json");
        }
    } else {
        // Query values arrive as text; the cast to the catalogue's type further down gives them
        // their real type.
        for (auto& [k, v] : req.query) args[k] = v;
    }
    auto it = cat.functions.find(name);
    const Function* fn = nullptr;
    if (it != cat.functions.end()) {
        for (auto& f : it->second) {
            bool fits = true;
            size_t given = 0;
            for (size_t i = 0; i < f.args.size(); ++i) {
                bool has = args.contains(f.args[i].first);
                given += has;
                // As in PostgreSQL, defaults belong to the last arguments: with three arguments
                // and one default, just index 2 may be left out.
                bool optional = i >= f.args.size() - static_cast<size_t>(f.defaults);
                if (!has && !optional) fits = false;
            }
            // given counts the client's names the function knows. If it is lower than the number
            // sent, one of them is unknown and this overload does not fit. The first overload that
            // fits is taken.
            if (fits && given == args.size()) {
                fn = &f;
                break;
            }
        }
    }
    if (!fn) {
        std::string names;
        for (auto& [k, _] : args.items()) names += (names.empty() ? "" : ", ") + k;
        return rest_error(404, "PGRST202",
                          "Could not find the function public." + name + "(" + names + ") in the schema cache");
    }
    Sql q;
    std::string call;
    for (auto& [an, at] : fn->args) {
        // An argument left out here gets the function's own default.
        if (!args.contains(an)) continue;
        auto& v = args[an];
        // Text is bound without its JSON quotes; other values go as JSON, so 5 is sent as 5 and an
        // object as its JSON text.
        std::string text = v.is_string() ? v.get<std::string>() : v.dump();
        if (!call.empty()) call += ", ";
        if (v.is_null()) {
            call += quote_ident(an) + " := NULL";
            continue;
        }
        call += quote_ident(an) + " := " + q.bind(text) + "::" + at;  // type from the catalogue
    }
    std::string fn_call = "public." + quote_ident(fn->name) + "(" + call + ")";
    std::string sql;
    // A set is read like a table and gathered into a list. The other two forms answer one row, in
    // the same two columns.
    if (fn->returns_set)
        sql = "SELECT coalesce(json_agg(_f), '[]'::json)::text, count(*) FROM " + fn_call + " _f";
    else if (fn->returns_void)
        sql = "SELECT " + fn_call + "::text, 1";
    else
        sql = "SELECT to_json(" + fn_call + ")::text, 1";

    auto lease = s.pool.acquire();
    if (auto* msg = std::get_if<std::string>(&lease)) return rest_error(503, "PGRST000", *msg);
    auto& conn = std::get<PgPool::Lease>(lease);
    std::optional<std::string> out;
    auto res = in_request_tx(*conn, who.role, who.claims_json, [&](PgConn& c) -> pg_result<int> {
        auto r = c.exec(sql, q.params);
        if (auto* e = std::get_if<PgError>(&r)) return *e;
        out = std::get<PgRows>(r).opt(0, 0);
        return 0;
    });
    if (auto* e = std::get_if<PgError>(&res)) return pg_error_response(*e, who.role);
    if (fn->returns_void) return Response::empty(204);
    // A function that does not return a set already gives one value, so the check on the number of
    // rows applies to sets.
    if (wants_single(req) && fn->returns_set) {
        auto arr = json::parse(out.value_or("[]"), nullptr, false);
        if (!arr.is_array() || arr.size() != 1) return single_failure(arr.is_array() ? arr.size() : 0);
        return Response::raw_json(200, arr[0].dump());
    }
    // A result that is NULL in SQL is sent as JSON null.
    return Response::raw_json(200, out.value_or("null"));
}

}  // namespace

Response handle_rest(const Request& req, const std::string& sub, Services& s, const Caller& who) {
    // Held until the reply is built, because the table, function and foreign key pointers used
    // below lead into this snapshot.
    auto cat = s.catalog.snapshot();
    // Tested before the table lookup, so names starting with rpc/ go to functions.
    if (sub.rfind("rpc/", 0) == 0) {
        if (req.method != "POST" && req.method != "GET" && req.method != "HEAD")
            return rest_error(405, "PGRST101", "Only GET and POST are allowed for remote procedures");
        return call_rpc(req, s, who, *cat, sub.substr(4));
    }
    const Table* t = cat->table(sub);
    if (!t)
        return rest_error(404, "PGRST205", "Could not find the table 'public." + sub + "' in the schema cache");
    // HEAD takes the same path as GET, and shape removes the body.
    if (req.method == "GET" || req.method == "HEAD") return read_rows(req, s, who, *cat, *t);
    if (req.method == "POST" || req.method == "PATCH" || req.method == "DELETE")
        return write_rows(req, s, who, *cat, *t);
    return rest_error(405, "PGRST117", "Unsupported HTTP method: " + req.method);
}

}  // namespace cloud
