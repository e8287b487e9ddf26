// The HTTP family ("plugin:http|..."): requests from the page to the cloud
// backend, limited to the capability's URL scope.
//
// Commands and answers:
//   fetch {clientConfig: {method, url, headers, data}} -> request id (number).
//       headers: [[name, value], ...] or {name: value}; data: null, a string,
//       or an array of byte values. The transfer starts at once.
//   fetch_send {rid} -> {status, statusText, url, headers: [[name, value], ...], rid}
//       once the response head has arrived (url: the final URL after redirects).
//   fetch_read_body {rid} -> raw bytes: the next body bytes followed by one
//       flag byte, 0 while more follows, 1 when the body is complete. The
//       final answer may carry data before its 1; an empty body answers [1].
//       After the final answer the request id is gone.
//   fetch_cancel {rid}, fetch_cancel_body {rid} -> null; stop the transfer
//       and forget the id (unknown ids are ignored).
//
// Every transfer runs on a thread of its own, never on the shared task pool;
// a body is held back (the transfer pauses) once `buffer_limit` bytes wait
// unread, so large bodies stream. Redirects are followed only within the
// origin of the request. Time-outs: connecting, and silence (no byte for
// `idle_timeout_ms` while the page is reading).
#pragma once

#include <cstddef>

#include "bridge/family.hpp"

namespace selvane {

struct HttpOptions {
    long connect_timeout_ms = 15000;
    long idle_timeout_ms = 60000;
    std::size_t buffer_limit = 4u << 20;  // unread body bytes before the transfer pauses
    std::size_t chunk_limit = 1u << 20;   // body bytes per fetch_read_body answer
    int max_redirects = 10;
};

// Defaults, with SELVANE_HTTP_CONNECT_TIMEOUT_MS and SELVANE_HTTP_IDLE_TIMEOUT_MS
// (test settings) applied when set.
HttpOptions http_options_from_env();
FamilyPtr make_http_family(HttpOptions options);

}  // namespace selvane
