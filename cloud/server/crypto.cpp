/*
 * Wraps libsodium's C functions in calls that take string views and return owned strings, and
 * builds HS256 tokens on top of them. Signing encodes header and claims, computes an HMAC over
 * that text and appends it. Verifying splits the token, recomputes the HMAC over the received text
 * and reads the claims once it matches. init_crypto must succeed before the other helpers are
 * used.
 */
#include "crypto.hpp"

#include <sodium.h>

#include <chrono>

namespace cloud {

// sodium_init answers 0 the first time, 1 when already initialised and -1 on failure, so repeated
// calls still give true.
bool init_crypto() { return sodium_init() >= 0; }

std::string base64url_encode(std::string_view bytes) {
    // The computed length includes a terminating NUL: one byte needs two characters plus the NUL,
    // so 3. The resize below cuts it off.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

result<std::string> base64url_decode(std::string_view text) {
    // Four characters carry three bytes, and the extra 3 covers the rounding: two characters get a
    // 4-byte buffer and fill one. With no ignore set and no end pointer, padding, spaces or
    // trailing characters make the decoding fail.
    std::string out(text.size() * 3 / 4 + 3, '\0');
    size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return fail("invalid base64url");
    out.resize(len);
    return out;
}

std::string sha256_raw(std::string_view data) {
    std::string out(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return out;
}

static std::string to_hex(std::string_view raw) {
    // sodium_bin2hex also writes a NUL, so 16 bytes need 33 characters, and pop_back leaves 32.
    std::string out(raw.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    out.pop_back();
    return out;
}

std::string sha256_hex(std::string_view data) { return to_hex(sha256_raw(data)); }

std::string random_hex(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    return to_hex(raw);
}

std::string random_uuid() {
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    // Sets the version nibble to 4 and, in the next line, the top two variant bits to binary 10. A
    // byte 0xff becomes 0x4f here and 0xbf there; the other 122 bits stay random.
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    std::string hex = to_hex(std::string_view(reinterpret_cast<char*>(b), sizeof b));
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

bool equal_constant_time(std::string_view a, std::string_view b) {
    // sodium_memcmp reads the same number of bytes from both sides, so unequal lengths must return
    // first. Just the comparison of contents takes constant time.
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

long long unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

static std::string hmac(std::string_view key, std::string_view msg) {
    crypto_auth_hmacsha256_state st;
    // The init, update and final form accepts a key of any length, whereas the one-shot call
    // expects exactly 32 bytes.
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
    std::string out(crypto_auth_hmacsha256_BYTES, '\0');
    crypto_auth_hmacsha256_final(&st, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

std::string jwt_sign(const nlohmann::json& claims, std::string_view secret) {
    static const std::string header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
    std::string signing = header + "." + base64url_encode(claims.dump());
    return signing + "." + base64url_encode(hmac(secret, signing));
}

result<nlohmann::json> jwt_verify(std::string_view token, std::string_view secret, long long now) {
    auto d1 = token.find('.');
    if (d1 == std::string_view::npos) return fail("invalid JWT: expected 3 parts");
    auto d2 = token.find('.', d1 + 1);
    // Exactly two dots are required; a third one is refused.
    if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos)
        return fail("invalid JWT: expected 3 parts");
    auto header = base64url_decode(token.substr(0, d1));
    auto body = base64url_decode(token.substr(d1 + 1, d2 - d1 - 1));
    auto sig = base64url_decode(token.substr(d2 + 1));
    if (!header || !body || !sig) return fail("invalid JWT: bad encoding");
    auto h = nlohmann::json::parse(*header, nullptr, false);
    // The algorithm is fixed rather than taken from the token, so a header naming "none" or RS256
    // is refused. Parsing without exceptions yields a non-object for broken JSON, which ends here
    // too.
    if (!h.is_object() || h.value("alg", "") != "HS256") return fail("invalid JWT: unsupported algorithm");
    // The HMAC covers the encoded text as received, up to the second dot, so the JSON need not be
    // serialised again in the same form.
    if (!equal_constant_time(*sig, hmac(secret, token.substr(0, d2))))
        return fail("invalid JWT: signature mismatch");
    auto claims = nlohmann::json::parse(*body, nullptr, false);
    if (!claims.is_object()) return fail("invalid JWT: bad claims");
    if (claims.contains("exp")) {
        if (!claims["exp"].is_number()) return fail("invalid JWT: bad exp");
        // A token is expired from the second exp names: exp 1000 fails at now 1000 and passes at
        // 999. Fractional values are allowed, and a token without exp doesn't expire.
        if (claims["exp"].get<double>() <= static_cast<double>(now)) return fail("JWT expired");
    }
    return claims;
}

}  // namespace cloud
