// The local-file URL scheme (selvane-file://localhost/<URI-encoded absolute path>)
// through which the page shows stored pictures, videos and documents. Pure:
// the shell hands it the request and sends back what it answers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/paths.hpp"

namespace selvane {

struct FileSchemeResponse {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Type, Content-Range, ...
    std::vector<std::uint8_t> body;
};

inline constexpr std::uint64_t kOpenRangeSlice = 4u << 20;

// A request without a Range header gets the whole file; one range the part
// asked for (an open-ended "bytes=N-" at most kOpenRangeSlice bytes of it, the
// player asks again for the rest); several ranges a multipart/byteranges body.
// Only the requested bytes are read. Refusals: 403 "asset protocol not
// configured to allow the path: <path>", 404 "File does not exist at path: <path>".
//
// url_path: the path part of the request URL, still percent-encoded.
// range: the Range request header, or empty.
// scope: the allowed patterns ("$APPLOCALDATA/**", ...).

FileSchemeResponse serve_local_file(const AppPaths& paths, const std::vector<std::string>& scope,
                                    const std::string& url_path, const std::string& range);

// The absolute path a URL path names ("/%2Fhome%2Fa.png" and "/home/a.png" alike).
std::string decode_file_url_path(const std::string& url_path);
// True when the real path (symbolic links and ".." resolved) matches a pattern.
bool asset_scope_allows(const AppPaths& paths, const std::vector<std::string>& scope,
                        const std::string& path);

}  // namespace selvane
