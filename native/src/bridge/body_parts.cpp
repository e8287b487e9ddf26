#include "bridge/body_parts.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

namespace selvane {
namespace {

std::optional<std::size_t> whole_number(std::string_view text) {
    std::size_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

bool plain_id(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    return true;
}

std::size_t part_size(std::size_t total, std::size_t count) { return total / count + (total % count ? 1 : 0); }

}  // namespace

result<BodyPart> parse_body_part(const std::string& header) {
    std::vector<std::string_view> fields;
    std::string_view rest = header;
    while (!rest.empty()) {
        const auto sp = rest.find(' ');
        fields.push_back(rest.substr(0, sp));
        if (sp == std::string_view::npos) break;
        rest.remove_prefix(sp + 1);
    }
    const std::string bad = "the body part \"" + header + "\" is not \"<id> <index> <count> <total>\"";
    if (fields.size() != 4 || !plain_id(fields[0])) return fail(bad);
    auto index = whole_number(fields[1]), count = whole_number(fields[2]), total = whole_number(fields[3]);
    if (!index || !count || !total) return fail(bad);
    // Every part holds at least one byte.
    if (*count < 2 || *count > kMaxBodyParts || *index >= *count || *total < *count ||
        (*count - 1) * part_size(*total, *count) >= *total)
        return fail("the body part \"" + header + "\" does not name a part of a body in 2 to " +
                    std::to_string(kMaxBodyParts) + " parts");
    return BodyPart{std::string(fields[0]), *index, *count, *total};
}

void BodyParts::forget(std::map<std::string, Body>::iterator it) {
    waiting_bytes_ -= it->second.data.size();
    bodies_.erase(it);
}

void BodyParts::drop_stale(std::int64_t now_us) {
    for (auto it = bodies_.begin(); it != bodies_.end();) {
        auto next = std::next(it);
        if (now_us - it->second.last_us > kBodyPartTimeoutUs) forget(it);
        it = next;
    }
}

BodyParts::Outcome BodyParts::add(const std::string& key, const BodyPart& part, bytes data, std::int64_t now_us) {
    drop_stale(now_us);
    const std::size_t size = part_size(part.total, part.count);
    const std::size_t begin = part.index * size;
    const std::size_t expected = begin >= part.total ? 0 : std::min(size, part.total - begin);
    std::string wrong;
    if (data.size() != expected || expected == 0)
        wrong = "part " + std::to_string(part.index) + " of the body is " + std::to_string(data.size()) +
                " bytes, expected " + std::to_string(expected);
    auto it = bodies_.find(key);
    if (it == bodies_.end()) {
        if (!wrong.empty()) return fail(wrong);
        if (part.total > kMaxWaitingBodyBytes - waiting_bytes_)
            return fail("the body of " + std::to_string(part.total) + " bytes is more than the bridge holds at once");
        Body body;
        body.count = part.count;
        body.total = part.total;
        body.seen.assign(part.count, false);
        body.data.resize(part.total);
        waiting_bytes_ += part.total;
        it = bodies_.emplace(key, std::move(body)).first;
    }
    Body& body = it->second;
    body.last_us = now_us;
    if (wrong.empty() && body.failed.empty()) {
        if (part.count != body.count || part.total != body.total)
            wrong = "the parts of one body disagree on its size";
        else if (body.seen[part.index])
            wrong = "part " + std::to_string(part.index) + " of the body came twice";
    }
    if (!wrong.empty() || !body.failed.empty()) {
        // The body can no longer be whole: its bytes go, and its later parts get the same reason.
        if (body.failed.empty()) body.failed = std::move(wrong);
        waiting_bytes_ -= body.data.size();
        bytes().swap(body.data);
        error e{body.failed};
        if (++body.got >= body.count) bodies_.erase(it);
        return e;
    }
    std::memcpy(body.data.data() + begin, data.data(), data.size());
    body.seen[part.index] = true;
    if (++body.got < body.count) return Taken{};
    bytes whole = std::move(body.data);
    waiting_bytes_ -= whole.size();
    bodies_.erase(it);
    return whole;
}

}  // namespace selvane
