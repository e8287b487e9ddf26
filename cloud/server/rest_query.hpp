// Parsers for the REST query language the cloud client writes: select lists
// with embedded relations, column filters, logic trees (or/and), and orderings.
// Pure functions over text; names are checked against the catalogue later.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace cloud::rest {

struct SelectItem {
    enum Kind { Star, Field, Embed } kind = Field;
    std::string name, alias, cast, hint;
    bool inner = false;
    std::vector<SelectItem> children;  // Embed only
};

result<std::vector<SelectItem>> parse_select(std::string_view text);

// One condition or a group of conditions.
struct Cond {
    bool group = false, any = false;  // any: or-group
    bool negate = false;
    std::vector<Cond> children;
    std::string column, op, value;
    std::vector<std::string> list;  // in.(...)
};

// "eq.5", "not.in.(a,b)", "is.null" for a column. A value is taken as written
// (`eq."x"` compares with the quotes); only inside a logic tree, where commas
// and parentheses separate conditions, may a value be double-quoted.
result<Cond> parse_filter(const std::string& column, std::string_view text, bool in_logic = false);
// "(a.eq.1,and(b.gt.2,c.is.null))" for or=/and=.
result<Cond> parse_logic(bool any, bool negate, std::string_view text);

struct OrderItem {
    std::string column;
    bool desc = false;
    std::optional<bool> nulls_first;
};
result<std::vector<OrderItem>> parse_order(std::string_view text);

// Splits on commas outside parentheses and double quotes.
std::vector<std::string> split_top(std::string_view text);

}  // namespace cloud::rest
