/*
 * Turns the feed's JSON into an UpdateOffer and decides by version number whether a release may
 * replace the running one. The updater's check calls parse_update_feed and then compares the offer
 * with the running version; its install calls check_signed_release on the signature's comment
 * before it downloads. Both paths rest on the same version parser, so they agree on what is newer.
 * Nothing is kept between calls, and failures come back as error texts.
 */
#include "families/updater_feed.hpp"

#include <sys/utsname.h>

#include <vector>

#include "bridge/invoke.hpp"

namespace selvane {
namespace {

// The dotted numbers in order, and the text after the first dash; an empty pre means a full
// release.
struct Version {
    std::vector<unsigned long> numbers;
    std::string pre;
};

// Appends to v, so v must be fresh. The part from "+" is cut before the dash is sought, or a dash
// inside it would pass for a pre-release. "v1.1.0-beta.2+7" gives 1, 1, 0 and "beta.2".
bool parse_version(std::string s, Version& v) {
    if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.erase(0, 1);
    if (auto plus = s.find('+'); plus != std::string::npos) s.resize(plus);
    if (auto dash = s.find('-'); dash != std::string::npos) {
        v.pre = s.substr(dash + 1);
        s.resize(dash);
        if (v.pre.empty()) return false;
    }
    std::size_t pos = 0;
    while (true) {
        std::size_t end = s.find('.', pos);
        std::string part = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Nine digits, at most 999999999, fit even a 32-bit unsigned long, so stoul can't throw.
        // Empty parts, as in "1..2" or "1.", are refused too.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        v.numbers.push_back(std::stoul(part));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return !v.numbers.empty();
}

}  // namespace

std::string update_platform() {
    struct utsname u {};
    std::string machine = ::uname(&u) == 0 ? u.machine : "unknown";
    return "linux-" + machine;
}

result<int> compare_versions(const std::string& a, const std::string& b) {
    Version va, vb;
    if (!parse_version(a, va)) return fail("not a version number: " + a);
    if (!parse_version(b, vb)) return fail("not a version number: " + b);
    const std::size_t n = std::max(va.numbers.size(), vb.numbers.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Missing numbers count as 0, so "1.2" equals "1.2.0". The comparison is numeric: 1.10 is
        // newer than 1.9.
        unsigned long x = i < va.numbers.size() ? va.numbers[i] : 0,
                      y = i < vb.numbers.size() ? vb.numbers[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    if (va.pre == vb.pre) return 0;
    if (va.pre.empty()) return 1;
    if (vb.pre.empty()) return -1;
    return va.pre < vb.pre ? -1 : 1;
}

result<void> check_signed_release(const std::string& trusted_comment, const std::string& offered,
                                  const std::string& platform, const std::string& running) {
    std::string version, signed_platform;
    std::size_t pos = 0;
    while (pos < trusted_comment.size()) {
        std::size_t end = trusted_comment.find_first_of(" \t", pos);
        if (end == std::string::npos) end = trusted_comment.size();
        const std::string token = trusted_comment.substr(pos, end - pos);
        // rfind with position 0 tests for a prefix, and 8 and 9 are the prefix lengths. A repeated
        // token overrides the earlier one; doubled blanks give empty tokens that match nothing.
        if (token.rfind("version:", 0) == 0) version = token.substr(8);
        if (token.rfind("platform:", 0) == 0) signed_platform = token.substr(9);
        pos = end + 1;
    }
    if (version.empty() || signed_platform.empty())
        return fail("its signature does not name the version and platform it was made for");
    // Compared as text, so "v1.2.0" does not match "1.2.0", although compare_versions treats them
    // as equal.
    if (version != offered)
        return fail("it is signed as version " + version + ", not the offered " + offered);
    if (signed_platform != platform) return fail("it is signed for " + signed_platform + ", not " + platform);
    auto newer = compare_versions(version, running);
    if (!newer) return fail("its signed version is not a version number: " + version);
    if (*newer <= 0)
        return fail("its signed version " + version + " is not newer than the running version " + running);
    return {};
}

result<UpdateOffer> parse_update_feed(const std::string& body, const std::string& platform) {
    // The same nesting bound as the bridge's own decoding: a deeper text is
    // refused before the (recursive) parser sees it.
    if (json_text_depth(body) > kMaxArgDepth)
        return fail("The update feed is not valid: it is nested too deeply.");
    // With exceptions switched off, malformed text yields a discarded value instead of a throw.
    auto feed = nlohmann::json::parse(body, nullptr, false);
    if (feed.is_discarded() || !feed.is_object()) return fail("The update feed is not valid JSON.");
    UpdateOffer offer;
    // An optional field that is missing or null leaves its text empty; one of another type is an
    // error even when optional.
    auto text = [&](const char* key, std::string& out, bool required) -> result<void> {
        auto it = feed.find(key);
        if (it == feed.end() || it->is_null()) {
            if (required) return fail(std::string("The update feed has no \"") + key + "\".");
            return {};
        }
        if (!it->is_string()) return fail(std::string("The update feed's \"") + key + "\" is not a text.");
        out = it->get<std::string>();
        return {};
    };
    for (auto r : {text("version", offer.version, true), text("notes", offer.notes, false),
                   text("pub_date", offer.date, false)})
        if (!r) return r.take_error();
    // Comparing the version with itself only tests that it parses.
    if (auto c = compare_versions(offer.version, offer.version); !c)
        return fail("The update feed's version is not a version number: " + offer.version);
    auto platforms = feed.find("platforms");
    // The key must be known to exist before the lookup below, since operator[] on a const object
    // may not be given a missing key.
    if (platforms == feed.end() || !platforms->is_object() || !platforms->contains(platform))
        return fail("The update feed has no package for " + platform + ".");
    const auto& entry = (*platforms)[platform];
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() ||
        !entry.contains("signature") || !entry["signature"].is_string())
        return fail("The update feed's package for " + platform + " needs a \"url\" and a \"signature\".");
    offer.url = entry["url"].get<std::string>();
    offer.signature = entry["signature"].get<std::string>();
    // Only what the page shows or needs travels on.
    offer.raw = {{"version", offer.version}, {"notes", offer.notes}, {"pub_date", offer.date}};
    return offer;
}

}  // namespace selvane
