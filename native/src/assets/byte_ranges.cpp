/*
 * Parses a Range header into inclusive byte ranges clipped to the file size. A syntax error or too
 * many ranges drops the whole header and yields Whole, while a well-formed range outside the file
 * is only skipped; if none remains, the result is Unsatisfiable.
 */
#include "assets/byte_ranges.hpp"

#include <cctype>
#include <optional>

namespace selvane {
namespace {

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::optional<std::uint64_t> number(const std::string& s) {
    // Numbers of up to 19 digits stay below 2^64, so the sum cannot overflow; a longer one makes
    // the header malformed.
    if (s.empty() || s.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

}  // namespace

RangeRequest parse_range_header(const std::string& header, std::uint64_t size) {
    RangeRequest whole;
    const std::string h = trim(header);
    if (h.size() < 6) return whole;
    std::string unit = h.substr(0, 6);
    for (auto& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (unit != "bytes=") return whole;

    RangeRequest out;
    std::size_t specs = 0;
    std::size_t pos = 6;
    while (pos <= h.size()) {
        auto comma = h.find(',', pos);
        const std::string spec =
            trim(h.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        // One past the end stops the loop after the last element.
        pos = comma == std::string::npos ? h.size() + 1 : comma + 1;
        if (spec.empty()) continue;  // "bytes=0-1, ,5-6" tolerates empty elements
        if (++specs > kMaxByteRanges) return whole;
        auto dash = spec.find('-');
        if (dash == std::string::npos) return whole;
        const std::string a = trim(spec.substr(0, dash)), b = trim(spec.substr(dash + 1));
        if (a.empty()) {  // suffix: the last n bytes
            auto n = number(b);
            if (!n) return whole;
            if (*n == 0 || size == 0) continue;
            // For a file of 1000 bytes "-500" gives 500-999, and "-2000" is clipped to 0-999.
            out.ranges.push_back({*n >= size ? 0 : size - *n, size - 1});
            continue;
        }
        auto first = number(a);
        if (!first) return whole;
        // With no end given, this maximum is clipped to the last byte: "200-" of 1000 bytes gives
        // 200-999.
        std::uint64_t last = UINT64_MAX;
        if (!b.empty()) {
            auto l = number(b);
            if (!l || *l < *first) return whole;
            last = *l;
        }
        // Already counted in specs, so a header with only such ranges ends as Unsatisfiable, not
        // Whole.
        if (*first >= size) continue;
        out.ranges.push_back({*first, last >= size ? size - 1 : last, b.empty()});
    }
    if (specs == 0) return whole;
    out.kind = out.ranges.empty() ? RangeRequest::Unsatisfiable : RangeRequest::Ranges;
    return out;
}

}  // namespace selvane
