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

// url_path: the path part of the request URL, still percent-encoded.
// range: the Range request header, or empty.
// scope: the allowed patterns ("$APPLOCALDATA/**", ...).
FileSchemeResponse serve_local_file(const AppPaths& paths, const std::vector<std::string>& scope,
                                    const std::string& url_path, const std::string& range);

}  // namespace selvane
