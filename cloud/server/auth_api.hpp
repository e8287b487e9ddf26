// The authentication interface under /auth/v1: sign-up, password and code
// exchange sign-in, token refresh with rotation, the signed-in user, sign-out,
// the password-reset mail and its verification link, and the built-in test
// provider that stands in for external identity providers.
#pragma once

#include "context.hpp"
#include "http_types.hpp"

namespace cloud {

Response handle_auth(const Request& req, const std::string& sub, Services& s);

// The anon key: an HS256 token with role anon, derived from the secret alone so
// every start answers the same key.
std::string anon_key(const std::string& secret);
std::string service_key(const std::string& secret);

// Only redirects back to this server, the site or the allowed prefixes (the app's link scheme).
bool redirect_allowed(const Config& cfg, const std::string& url);

}  // namespace cloud
