// Builds an embedded web-file table: compresses each file as one Brotli
// stream and finds a SipHash-1-3 key and displacement pairs that put every
// path on a slot of its own. Used by the build-time generator
// (native/tools/embed_assets) and by tests that need a table of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_table.hpp"
#include "bridge/result.hpp"

namespace selvane {

struct SourceFile {
    std::string path;  // "/"-rooted, "/" separators
    std::vector<std::uint8_t> data;
};

struct PhfLayout {
    std::uint64_t key = 0;
    std::vector<DisplacementPair> displacements;
    std::vector<std::size_t> slot_to_key;  // slot -> index into the keys given
};

// Deterministic for a given key list (the search starts from a fixed seed).
result<PhfLayout> build_phf(const std::vector<std::string>& keys);

// "'sha256-<Base64 of the SHA-256 digest>'"
std::string script_hash(const std::vector<std::uint8_t>& data);
bool is_script_module(const std::string& path);

// Compresses with libbrotlienc at `quality` (0..11).
std::vector<std::uint8_t> brotli_compress(const std::vector<std::uint8_t>& data, int quality);

// A table with everything it points at. Not movable: entries point into it.
struct BuiltAssets {
    std::uint64_t key = 0;
    std::vector<DisplacementPair> displacements;
    std::vector<std::string> paths;  // slot order
    std::vector<AssetEntry> entries;
    std::vector<std::uint8_t> blob;
    std::vector<std::string> script_hashes;
    std::vector<const char*> script_hash_ptrs;

    BuiltAssets() = default;
    BuiltAssets(const BuiltAssets&) = delete;
    BuiltAssets& operator=(const BuiltAssets&) = delete;
    AssetTable table() const {
        return AssetTable(key, displacements, entries, blob.data(), script_hash_ptrs);
    }
};

// `compressed` may hold the streams already (same order as files); else they are made here.
result<std::unique_ptr<BuiltAssets>> build_assets(const std::vector<SourceFile>& files, int quality,
                                                  std::vector<std::vector<std::uint8_t>> compressed = {});

}  // namespace selvane
