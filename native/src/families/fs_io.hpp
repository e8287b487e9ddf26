// File operations of the file-system family on already checked, resolved
// paths. Replacing a file writes a temporary beside it and renames it over
// the old one, so a failed write never leaves a half-written file.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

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

// The operations below name the entry relative to its folder, opened without
// following a link and confirmed to be the checked one, and never follow a
// final link: a link swapped in after the check is acted on as a link (or
// refused), never followed out of scope.

// Creates the folder; `recursive` creates the missing folders above it too and
// accepts a folder already there.
result<void> make_folder(const std::string& path, bool recursive);
// Removes a file, link or empty folder; `recursive` removes a folder with all it holds.
result<void> remove_entry(const std::string& path, bool recursive);
// The entry's own status (a link is not followed). Fails when it is missing.
result<struct stat> status_of(const std::string& path);
// Whether the entry exists; a missing folder above it is "no".
result<bool> entry_exists(const std::string& path);
struct FolderEntry {
    std::string name;
    bool is_directory = false;
    bool is_file = false;
    bool is_symlink = false;
};
result<std::vector<FolderEntry>> list_folder(const std::string& path);

// "%2F" -> "/"; fails on a malformed escape.
result<std::string> uri_decode(const std::string& text);

}  // namespace selvane
