// File operations of the file-system family on already checked, resolved
// paths. Replacing a file writes a temporary beside it and renames it over
// the old one, so a failed write never leaves a half-written file.
#pragma once

#include <string>

#include "bridge/invoke.hpp"

namespace selvane {

result<bytes> read_whole_file(const std::string& path);
// append: add to the end instead of replacing; create_new: fail when it exists;
// create false: fail when it does not exist.
struct WriteMode {
    bool append = false;
    bool create = true;
    bool create_new = false;
};
result<void> write_whole_file(const std::string& path, const std::uint8_t* data, std::size_t size,
                              WriteMode mode);
result<void> copy_whole_file(const std::string& from, const std::string& to);

// "%2F" -> "/"; fails on a malformed escape.
result<std::string> uri_decode(const std::string& text);

}  // namespace selvane
