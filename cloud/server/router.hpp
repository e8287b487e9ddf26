// The pure request -> response router: picks the API by path prefix, applies
// CORS, the test switches and the one catch of this boundary. Called on a
// database worker thread; holds no connection state.
#pragma once

#include "context.hpp"
#include "http_types.hpp"

namespace cloud {

Response route(const Request& req, Services& s);

// The CORS headers of an answer to `req` (none for a request without an allowed Origin).
void add_cors(const Request& req, const Config& cfg, Response& r);

// Static pages of the maker's site under /site/ (pure file reads).
Response serve_site(const Request& req, const std::string& sub, const Services& s);

}  // namespace cloud
