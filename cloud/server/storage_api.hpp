// Object storage under /storage/v1: uploads with overwrite, signed links with a
// lifetime (served without credentials, with byte ranges), downloads and
// removal. The object row is written under the caller's role first, so the
// database's policies decide the path; only then do the bytes reach the disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "context.hpp"
#include "http_types.hpp"

namespace cloud {

Response handle_storage(const Request& req, const std::string& sub, Services& s);

// The file part of a multipart/form-data body (the part that has a file name, else the unnamed one).
struct FormFile {
    std::string bytes, content_type;
};
std::optional<FormFile> multipart_file(std::string_view body, std::string_view content_type);

// "bytes=a-b" against a size: [first, last] or nullopt when unsatisfiable; no header means the whole file.
struct ByteRange {
    long long first, last;
};
std::optional<ByteRange> parse_range(const std::string& header, long long size);

bool safe_object_name(const std::string& name);

}  // namespace cloud
