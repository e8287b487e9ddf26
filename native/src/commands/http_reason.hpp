// Reason phrases of HTTP status codes, as the API error texts write them.
#pragma once

#include <string_view>

namespace selvane {

// The phrase of a registered status ("Unauthorized"), or "<unknown status code>".
// 413, 422 and 418 read "Payload Too Large", "Unprocessable Entity" and "I'm a teapot".
std::string_view reason_phrase(unsigned status);

}  // namespace selvane
