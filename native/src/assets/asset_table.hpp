// The embedded web files: a perfect-hash table from "/"-rooted path to the
// file's bytes, each compressed as one Brotli stream. The table is a constant
// emitted by the build (native/tools/embed_assets); files stay compressed in
// memory and are decompressed on every request.
//
// Thread-safety: immutable after construction; every member may be called
// from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace selvane {

struct AssetEntry {
    const char* path;         // "/index.html", "/assets/index-6LZrF1Rz.css", ...
    std::uint32_t path_len;
    std::uint64_t offset;     // of the compressed stream in the blob
    std::uint32_t size;       // compressed bytes
    std::uint32_t raw_size;   // uncompressed bytes
};

struct DisplacementPair {
    std::uint32_t d1, d2;
};

class AssetTable {
public:
    AssetTable() = default;
    AssetTable(std::uint64_t key, std::span<const DisplacementPair> displacements, std::span<const AssetEntry> entries,
               const unsigned char* blob, std::span<const char* const> script_hashes)
        : key_(key), disps_(displacements), entries_(entries), blob_(blob), script_hashes_(script_hashes) {}

    std::uint64_t key() const { return key_; }
    std::size_t size() const { return entries_.size(); }
    std::span<const DisplacementPair> displacements() const { return disps_; }
    std::span<const AssetEntry> entries() const { return entries_; }
    std::string_view path_at(std::size_t slot) const {
        return {entries_[slot].path, entries_[slot].path_len};
    }

    // The slot the hash names for `key` (whether or not the key is there).
    std::optional<std::size_t> slot_for(std::string_view key) const;
    // The entry whose path equals `key` byte for byte, or null (one hash, one comparison).
    const AssetEntry* find(std::string_view key) const;
    // The uncompressed bytes of that entry; nullopt when absent or the stream is damaged.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
    std::span<const std::uint8_t> compressed(const AssetEntry& e) const { return {blob_ + e.offset, e.size}; }

    // "'sha256-<Base64>'" of every script module (".js", ".mjs"). Only consulted
    // with a content security policy, which this app does not configure.
    std::span<const char* const> script_hashes() const { return script_hashes_; }

private:
    std::uint64_t key_ = 0;
    std::span<const DisplacementPair> disps_;
    std::span<const AssetEntry> entries_;
    const unsigned char* blob_ = nullptr;
    std::span<const char* const> script_hashes_;
};

// The table compiled into this program (generated at build time).
const AssetTable& embedded_assets();

// One answer of the app's private origin.
struct AssetResponse {
    std::string path;  // the embedded file that answered ("/index.html", ...)
    std::string media_type;
    std::vector<std::uint8_t> body;
};

// Request path (still percent-encoded, without query) -> file, by the rules
// the page relies on: one trailing "/" dropped, percent-decoded, then the path,
// path + ".html", path + "/index.html" and "index.html" looked up in turn.
std::optional<AssetResponse> serve_asset(const AssetTable& table, std::string_view url_path);

// The media type of a served file: by its leading bytes (unless the requested
// path ends in ".svg"), else by the requested path's ending.
std::string media_type_for(std::string_view requested_path, std::span<const std::uint8_t> content);
// The type recognised from the leading bytes (pictures, archives, fonts, media), if any.
std::optional<std::string> sniff_media_type(std::span<const std::uint8_t> content);

// Percent-decodes; invalid UTF-8 in the result becomes U+FFFD.
std::string percent_decode(std::string_view s);
// Percent-decodes to the bytes as they are (file paths need not be UTF-8).
// A "%" not followed by two hex digits stays as it is.
std::string percent_decode_raw(std::string_view s);
// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string sanitize_utf8(std::string_view s);

}  // namespace selvane
