/*
 * Percent-coding and query splitting for request URLs. parse_query cuts the raw text at & and =
 * first and runs url_decode on each piece afterwards, so an encoded separator stays inside its
 * name or value. Malformed escapes are kept as plain text instead of failing.
 */
#include "http_types.hpp"

#include <algorithm>
#include <cctype>

namespace cloud {

static int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string url_decode(std::string_view s, bool plus_is_space) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, 'A', while a cut-off
        // "%4" is copied as it stands.
        if (c == '%' && i + 2 < s.size()) {
            int a = hexval(s[i + 1]), b = hexval(s[i + 2]);
            if (a >= 0 && b >= 0) {
                out.push_back(static_cast<char>(a * 16 + b));
                i += 2;
                continue;
            }
        }
        out.push_back(c == '+' && plus_is_space ? ' ' : c);
    }
    return out;
}

std::string url_encode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so bytes above 127 are valid for isalnum and c >> 4 stays within 0 to 15.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view q) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    // Empty parts are skipped: "a=1&&b" yields (a, 1) and (b, empty).
    while (pos <= q.size()) {
        size_t amp = q.find('&', pos);
        if (amp == std::string_view::npos) amp = q.size();
        auto part = q.substr(pos, amp - pos);
        if (!part.empty()) {
            auto eq = part.find('=');
            if (eq == std::string_view::npos)
                out.emplace_back(url_decode(part), "");
            else
                out.emplace_back(url_decode(part.substr(0, eq)), url_decode(part.substr(eq + 1)));
        }
        pos = amp + 1;
    }
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace cloud
