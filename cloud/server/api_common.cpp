/*
 * Turns database errors into REST answers and request keys into a checked caller. A failed
 * statement goes through the SQLSTATE table to a status and then into the common error body, while
 * a request's token is picked from its headers, verified against the configured secret and reduced
 * to a role, a user id and claims. The functions keep no state between calls; the caller's role
 * matters again when a permission error is mapped.
 */
#include "api_common.hpp"

#include "crypto.hpp"

namespace cloud {

// Empty details or hint become JSON null, so the body has the same four keys for every error.
Response rest_error(int status, const std::string& code, const std::string& message, const std::string& details,
                    const std::string& hint) {
    nlohmann::json j{{"code", code},
                     {"message", message},
                     {"details", details.empty() ? nlohmann::json() : nlohmann::json(details)},
                     {"hint", hint.empty() ? nlohmann::json() : nlohmann::json(hint)}};
    return Response::json(status, j);
}

// The exact codes must be tested before their class: 57014 gives 500 although class 57 gives 503,
// and P0002 gives 404 although class P0 gives 500. A refused permission is 401 for anon, who could
// still sign in, and 403 for other roles. What no rule names, such as 22023, ends as 400.
int pg_error_status(const PgError& e, const std::string& role) {
    const std::string& s = e.sqlstate;
    if (s.empty()) return 503;  // connection lost
    if (s == "42501") return role == "anon" ? 401 : 403;
    if (s == "23505" || s == "23503") return 409;
    if (s == "42883" || s == "42P01" || s == "P0002") return 404;
    if (s == "25006") return 405;
    if (s == "57014") return 500;
    auto cls = s.substr(0, 2);
    if (cls == "08" || cls == "53" || cls == "54" || cls == "55" || cls == "57" || cls == "58") return 503;
    if (cls == "0L" || cls == "0P" || cls == "28") return 403;
    if (cls == "09" || cls == "25" || cls == "2D" || cls == "38" || cls == "39" || cls == "3B" || cls == "40" ||
        cls == "XX")
        return 500;
    if (s == "P0001") return 400;
    if (cls == "P0") return 500;
    return 400;
}

Response pg_error_response(const PgError& e, const std::string& role) {
    return rest_error(pg_error_status(e, role), e.sqlstate.empty() ? "PGRST000" : e.sqlstate, e.message, e.detail,
                      e.hint);
}

// A good signature is not enough: the role must be one of the three known ones, and an
// authenticated token must name its user. For anon and service_role the user id may stay empty.
result<Caller> caller_from_token(const std::string& token, const Config& cfg) {
    auto claims = jwt_verify(token, cfg.jwt_secret, unix_now());
    if (!claims) return claims.take_error();
    Caller c;
    c.token = token;
    c.claims = *claims;
    auto role = c.claims.find("role");
    c.role = role != c.claims.end() && role->is_string() ? role->get<std::string>() : "";
    if (c.role != "anon" && c.role != "authenticated" && c.role != "service_role")
        return fail("invalid JWT: unknown role");
    if (c.claims.contains("sub") && c.claims["sub"].is_string()) c.user_id = c.claims["sub"].get<std::string>();
    if (c.role == "authenticated" && c.user_id.empty()) return fail("invalid JWT: no subject");
    if (c.claims.contains("exp") && c.claims["exp"].is_number()) c.exp = c.claims["exp"].get<long long>();
    c.claims_json = c.claims.dump();
    return c;
}

result<Caller> caller_from(const Request& req, const Config& cfg) {
    std::string auth = req.header("authorization");
    std::string token;
    // The scheme is matched in any letter case, and a header with nothing after "Bearer " falls
    // through to the apikey.
    if (auth.size() > 7 && lower(auth.substr(0, 7)) == "bearer ") token = auth.substr(7);
    if (token.empty()) token = req.header("apikey");
    if (token.empty()) return fail("No API key found in request");
    // the apikey must be ours too when both are given
    std::string key = req.header("apikey");
    // A differing apikey is only verified; role and user come from the bearer token alone.
    if (!key.empty() && key != token) {
        auto k = jwt_verify(key, cfg.jwt_secret, unix_now());
        if (!k) return fail("Invalid API key");
    }
    return caller_from_token(token, cfg);
}

// Doubles embedded quotes, as SQL requires: a"b becomes "a""b".
std::string quote_ident(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace cloud
