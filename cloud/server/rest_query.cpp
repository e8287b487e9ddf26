/*
 * Turns the text of select, filter, logic and order parameters into trees and lists of SelectItem,
 * Cond and OrderItem values. List-shaped text goes through split_top first, which cuts only at
 * outer commas, so a nested part arrives whole and is cut again one level down by a recursive
 * call. Filters inside a logic tree go through the same parse_filter as plain ones. The functions
 * share no mutable state, and the first error ends the parse and is returned in place of a partial
 * result.
 */
#include "rest_query.hpp"

#include <cctype>

namespace cloud::rest {

namespace {

std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

// Strips quotes only when both ends have one; other text comes back unchanged. A backslash yields
// the character after it, so "a\"b" in quotes becomes a"b.
std::string unquote(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        std::string out;
        for (size_t i = 1; i + 1 < s.size(); ++i) {
            // The bound stops a backslash just before the closing quote from skipping onto that
            // quote and copying it into the result.
            if (s[i] == '\\' && i + 2 < s.size()) ++i;
            out.push_back(s[i]);
        }
        return out;
    }
    return std::string(s);
}

// Quotes, dots, parentheses and other punctuation fail here, as does an empty name. Hyphens and
// spaces pass, so an accepted name is not necessarily a bare SQL identifier.
bool valid_name(const std::string& s) {
    if (s.empty() || s.size() > 63) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == ' ')) return false;
    return true;
}

// Embeds and logic trees nest; the app nests one level. A bound keeps a crafted
// query from recursing as deep as the request line allows.
constexpr int kMaxNesting = 16;

// Matched exactly and case-sensitively. "not" is absent because parse_filter strips it as a prefix
// before the lookup.
const char* kOps[] = {"eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike", "match", "imatch", "is", "in",
                      "isdistinct"};

}  // namespace

// Commas inside quotes or parentheses don't split: a,b(c,d),"e,f" gives three pieces. Quotes and
// backslashes stay in the pieces for unquote to handle later. The result is never empty: empty
// text gives one empty piece, and a trailing comma adds another, so callers must deal with empty
// pieces.
std::vector<std::string> split_top(std::string_view text) {
    std::vector<std::string> out;
    int depth = 0;
    bool quoted = false;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            cur.push_back(c);
            // An escaped character is copied along with its backslash, so \" doesn't end the
            // quoted run.
            if (c == '\\' && i + 1 < text.size()) {
                cur.push_back(text[++i]);
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"') quoted = true;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        cur.push_back(c);
    }
    out.push_back(cur);
    return out;
}

// Handles one select piece, either a column as alias:name::cast or an embed as
// alias:name!hint!inner(children). Recursion happens only for the children of an embed.
static result<SelectItem> parse_item(std::string_view raw, int depth) {
    if (depth > kMaxNesting) return fail("select nests embedded resources too deeply");
    std::string s = trim(raw);
    SelectItem it;
    if (s == "*") {
        it.kind = SelectItem::Star;
        return it;
    }
    // The alias, hint and cast are looked for only in the text before the first parenthesis, so
    // those of nested items are left for their own call.
    auto paren = s.find('(');
    std::string head = paren == std::string::npos ? s : s.substr(0, paren);
    // alias:name — but not the "::" of a cast
    auto colon = head.find(':');
    // In x:price::text the first colon is single, so x becomes the alias. In price::text it is
    // followed by another, so there is no alias and the cast is cut off further down.
    if (colon != std::string::npos && (colon + 1 >= head.size() || head[colon + 1] != ':')) {
        it.alias = trim(head.substr(0, colon));
        head = head.substr(colon + 1);
    }
    if (paren != std::string::npos) {
        if (s.back() != ')') return fail("unbalanced parentheses in select");
        it.kind = SelectItem::Embed;
        auto bang = head.find('!');
        if (bang != std::string::npos) {
            std::string mod = trim(head.substr(bang + 1));
            head = head.substr(0, bang);
            auto bang2 = mod.find('!');
            std::string a = bang2 == std::string::npos ? mod : mod.substr(0, bang2);
            std::string b = bang2 == std::string::npos ? "" : mod.substr(bang2 + 1);
            // The two modifiers may come in either order: orders!fk!inner and orders!inner!fk both
            // give hint fk and an inner join. "left" is accepted but changes nothing.
            for (auto& m : {a, b}) {
                if (m.empty()) continue;
                if (m == "inner")
                    it.inner = true;
                else if (m == "left")
                    ;
                else
                    it.hint = m;
            }
        }
        it.name = trim(head);
        auto inner = std::string_view(s).substr(paren + 1, s.size() - paren - 2);
        // Empty parentheses mean every column, so orders() parses like orders(*).
        if (trim(inner).empty()) {
            it.children.push_back(SelectItem{SelectItem::Star, "", "", "", "", false, {}});
        } else {
            for (auto& part : split_top(inner)) {
                auto child = parse_item(part, depth + 1);
                if (!child) return child.take_error();
                it.children.push_back(std::move(*child));
            }
        }
    } else {
        auto cast = head.find("::");
        if (cast != std::string::npos) {
            it.cast = trim(head.substr(cast + 2));
            head = head.substr(0, cast);
        }
        it.name = trim(head);
    }
    // Checked once for both columns and embeds, after all the cutting. An empty name fails here,
    // which also rejects input such as "x:" or an empty piece inside an embed.
    if (!valid_name(it.name)) return fail("invalid name in select: \"" + it.name + "\"");
    if (!it.alias.empty() && !valid_name(it.alias)) return fail("invalid alias in select");
    if (!it.hint.empty() && !valid_name(it.hint)) return fail("invalid hint in select");
    if (!it.cast.empty() && !valid_name(it.cast)) return fail("invalid cast in select");
    return it;
}

result<std::vector<SelectItem>> parse_select(std::string_view text) {
    std::vector<SelectItem> items;
    if (trim(text).empty()) {
        items.push_back(SelectItem{SelectItem::Star, "", "", "", "", false, {}});
        return items;
    }
    for (auto& part : split_top(text)) {
        // Empty pieces are dropped at this outer level only, so "id,,name" gives two items.
        if (trim(part).empty()) continue;
        auto it = parse_item(part, 0);
        if (!it) return it.take_error();
        items.push_back(std::move(*it));
    }
    return items;
}

// Parses text such as not.eq.5 into a negated eq with value 5. in_logic tells whether the filter
// came from a logic tree, which changes how quotes in the value are treated.
result<Cond> parse_filter(const std::string& column, std::string_view text, bool in_logic) {
    Cond c;
    c.column = column;
    std::string_view rest = text;
    if (rest.substr(0, 4) == "not.") {
        c.negate = true;
        rest.remove_prefix(4);
    }
    // Only the first dot separates operator from value, so eq.1.5 keeps 1.5 whole.
    auto dot = rest.find('.');
    if (dot == std::string_view::npos) return fail("\"failed to parse filter (" + std::string(text) + ")\"");
    std::string op(rest.substr(0, dot));
    bool known = false;
    for (auto* k : kOps) known = known || op == k;
    if (!known) return fail("\"failed to parse filter (" + std::string(text) + ")\" (unknown operator)");
    c.op = op;
    std::string_view value = rest.substr(dot + 1);
    if (op == "in") {
        if (value.size() < 2 || value.front() != '(' || value.back() != ')')
            return fail("\"failed to parse filter (" + std::string(text) + ")\"");
        auto inner = value.substr(1, value.size() - 2);
        // Without this check in.() would give a list holding one empty string, because split_top
        // never returns nothing; instead the list stays empty.
        if (!inner.empty())
            for (auto& v : split_top(inner)) c.list.push_back(unquote(trim(v)));
    } else if (op == "is") {
        std::string v = std::string(value);
        for (auto& ch : v) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Past this point the value of "is" can only be one of these five lowercase words.
        if (v != "null" && v != "true" && v != "false" && v != "unknown" && v != "not_null")
            return fail("\"failed to parse filter (" + std::string(text) + ")\"");
        c.value = v;
    } else {
        // In a logic tree, quotes protect commas and parentheses from split_top, so they are
        // removed. Elsewhere the value is the entire text and quotes are part of it.
        c.value = in_logic ? unquote(value) : std::string(value);
    }
    return c;
}

// The text must keep its outer parentheses. An empty group "()" fails, since its single empty
// piece has no dot.
static result<Cond> parse_logic_at(bool any, bool negate, std::string_view text, int depth) {
    if (depth > kMaxNesting) return fail("\"failed to parse logic tree\" (nested too deeply)");
    std::string t = trim(text);
    if (t.size() < 2 || t.front() != '(' || t.back() != ')')
        return fail("\"failed to parse logic tree (" + t + ")\"");
    Cond g;
    g.group = true;
    g.any = any;
    g.negate = negate;
    for (auto& part : split_top(std::string_view(t).substr(1, t.size() - 2))) {
        std::string p = trim(part);
        bool neg = false;
        std::string_view pv = p;
        if (pv.substr(0, 4) == "not.") {
            neg = true;
            pv.remove_prefix(4);
        }
        // Requiring the parenthesis keeps a column such as order from being taken for a nested
        // group.
        if (pv.substr(0, 3) == "or(" || pv.substr(0, 4) == "and(") {
            bool sub_any = pv[0] == 'o';
            // Skips just the word, leaving "(" in front as the recursive call expects.
            auto child = parse_logic_at(sub_any, neg, pv.substr(sub_any ? 2 : 3), depth + 1);
            if (!child) return child.take_error();
            g.children.push_back(std::move(*child));
            continue;
        }
        auto dot = pv.find('.');
        if (dot == std::string_view::npos) return fail("\"failed to parse logic tree (" + t + ")\"");
        auto child = parse_filter(trim(pv.substr(0, dot)), pv.substr(dot + 1), true);
        if (!child) return child.take_error();
        // Flips rather than sets, because parse_filter may already have seen its own "not.":
        // not.a.not.eq.1 ends up as plain a.eq.1.
        if (neg) child->negate = !child->negate;
        g.children.push_back(std::move(*child));
    }
    return g;
}

result<Cond> parse_logic(bool any, bool negate, std::string_view text) {
    return parse_logic_at(any, negate, text, 0);
}

// Reads pieces such as name.desc.nullslast, where the words after the column may come in any order
// and a later one overrides an earlier conflicting one. Empty pieces are skipped, so empty text
// gives an empty list.
result<std::vector<OrderItem>> parse_order(std::string_view text) {
    std::vector<OrderItem> out;
    for (auto& part : split_top(text)) {
        std::string p = trim(part);
        if (p.empty()) continue;
        OrderItem o;
        std::vector<std::string> bits;
        size_t pos = 0;
        while (true) {
            auto d = p.find('.', pos);
            bits.push_back(p.substr(pos, d == std::string::npos ? std::string::npos : d - pos));
            if (d == std::string::npos) break;
            pos = d + 1;
        }
        o.column = unquote(bits[0]);
        // An empty word is not accepted, so a trailing dot as in "name." is an error.
        for (size_t i = 1; i < bits.size(); ++i) {
            if (bits[i] == "asc")
                o.desc = false;
            else if (bits[i] == "desc")
                o.desc = true;
            else if (bits[i] == "nullsfirst")
                o.nulls_first = true;
            else if (bits[i] == "nullslast")
                o.nulls_first = false;
            else
                return fail("\"failed to parse order (" + p + ")\"");
        }
        out.push_back(std::move(o));
    }
    return out;
}

}  // namespace cloud::rest
