// Small cryptographic helpers over libsodium: Base64url, HMAC-SHA256 JSON Web
// Tokens (HS256), SHA-256, random tokens and constant-time comparison.
// All functions are thread-safe once init_crypto() has run.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "result.hpp"

namespace cloud {

bool init_crypto();

std::string base64url_encode(std::string_view bytes);
result<std::string> base64url_decode(std::string_view text);
std::string sha256_raw(std::string_view data);
std::string sha256_hex(std::string_view data);
std::string random_hex(size_t bytes);
std::string random_uuid();
bool equal_constant_time(std::string_view a, std::string_view b);
long long unix_now();

// Signs `claims` with HS256 under `secret`.
std::string jwt_sign(const nlohmann::json& claims, std::string_view secret);

// Checks the signature and, when present, `exp` (with no leeway) and answers the
// claims. Errors: "invalid JWT" forms and "JWT expired".
result<nlohmann::json> jwt_verify(std::string_view token, std::string_view secret, long long now);

}  // namespace cloud
