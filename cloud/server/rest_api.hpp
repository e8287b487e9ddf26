// The REST interface under /rest/v1: reads, writes and remote procedure calls
// over the tables and functions of schema public, each in one transaction as
// the caller's role with its claims set, so row-level security decides.
#pragma once

#include "context.hpp"
#include "http_types.hpp"

namespace cloud {

// `sub` is the path below /rest/v1/ (a table name or "rpc/<function>").
Response handle_rest(const Request& req, const std::string& sub, Services& s, const Caller& who);

}  // namespace cloud
