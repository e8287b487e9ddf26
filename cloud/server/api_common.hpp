// Shared pieces of the HTTP APIs: error bodies, the caller's identity from
// the request's keys, and identifier quoting.
#pragma once

#include <string>

#include "context.hpp"
#include "http_types.hpp"
#include "pg.hpp"
#include "result.hpp"

namespace cloud {

// A REST-shaped error body {code, details, hint, message}.
Response rest_error(int status, const std::string& code, const std::string& message,
                    const std::string& details = "", const std::string& hint = "");
// Maps a database error to the REST status the client library expects.
Response pg_error_response(const PgError& e, const std::string& role);
int pg_error_status(const PgError& e, const std::string& role);

// Reads `Authorization: Bearer` (else `apikey`) and checks it; an error text when it is bad or missing.
result<Caller> caller_from(const Request& req, const Config& cfg);
result<Caller> caller_from_token(const std::string& token, const Config& cfg);

std::string quote_ident(const std::string& name);

}  // namespace cloud
