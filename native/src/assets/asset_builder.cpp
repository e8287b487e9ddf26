/*
 * Computes a perfect hash layout for a list of paths and packs the files' Brotli streams into one
 * blob in slot order. Keys are grouped into buckets by hash, and each bucket searches for a
 * displacement pair that sends its keys to free slots; if a bucket finds none, the whole layout
 * starts again with another hash key. The arithmetic has to match AssetTable::slot_for, or lookups
 * land on the wrong slot. A table made from BuiltAssets only views its data, so the BuiltAssets
 * must outlive it.
 */
#include "assets/asset_builder.hpp"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <set>

#include "assets/siphash.hpp"

namespace selvane {
namespace {

// Advances the caller's state, so each attempt in build_phf gets a new key from the same fixed
// seed.
std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

struct Bucket {
    std::size_t index;
    std::vector<std::size_t> keys;
};

// One attempt with one hash key; false when some bucket finds no displacement.
bool try_layout(const std::vector<std::string>& keys, std::uint64_t hash_key, PhfLayout& out) {
    const std::size_t n = keys.size();
    constexpr std::size_t kLambda = 5;
    // Rounds up to about five keys per bucket: 12 keys give (12 + 4) / 5 = 3 buckets.
    const std::size_t bucket_count = (n + kLambda - 1) / kLambda;
    std::vector<PhfIndex> ix(n);
    std::vector<Bucket> buckets(bucket_count);
    for (std::size_t b = 0; b < bucket_count; ++b) buckets[b].index = b;
    for (std::size_t i = 0; i < n; ++i) {
        ix[i] = phf_index(siphash13_128(hash_key, keys[i]));
        buckets[ix[i].g % bucket_count].keys.push_back(i);
    }
    // Large buckets go first, while slots are plentiful, because they need several free ones at
    // once. A stable sort keeps the order of equal buckets, and so the layout, reproducible.
    std::stable_sort(buckets.begin(), buckets.end(),
                     [](const Bucket& a, const Bucket& b) { return a.keys.size() > b.keys.size(); });

    std::vector<std::size_t> slot_owner(n, SIZE_MAX);
    // A stamp equal to the current generation marks a slot taken by this trial, so a failed trial
    // needs no clean-up. Generations start at 1, which leaves 0 for untouched.
    std::vector<std::uint64_t> tried(n, 0);  // generation stamps of a trial placement
    std::uint64_t generation = 0;
    std::vector<DisplacementPair> disps(bucket_count, DisplacementPair{0, 0});
    std::vector<std::pair<std::size_t, std::size_t>> placing;
    const auto n32 = static_cast<std::uint32_t>(n);

    for (const Bucket& bucket : buckets) {
        if (bucket.keys.empty()) continue;
        bool placed = false;
        for (std::uint32_t d1 = 0; d1 < n32 && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n32 && !placed; ++d2) {
                ++generation;
                placing.clear();
                bool fits = true;
                for (std::size_t k : bucket.keys) {
                    const std::size_t slot = phf_displace(ix[k].f1, ix[k].f2, d1, d2) % n32;
                    // Rejects a slot held by an earlier bucket or by another key of this same
                    // bucket.
                    if (slot_owner[slot] != SIZE_MAX || tried[slot] == generation) {
                        fits = false;
                        break;
                    }
                    tried[slot] = generation;
                    placing.emplace_back(slot, k);
                }
                if (!fits) continue;
                for (auto [slot, k] : placing) slot_owner[slot] = k;
                disps[bucket.index] = DisplacementPair{d1, d2};
                placed = true;
            }
        }
        if (!placed) return false;
    }
    out.key = hash_key;
    out.displacements = std::move(disps);
    out.slot_to_key = std::move(slot_owner);
    return true;
}

}  // namespace

result<PhfLayout> build_phf(const std::vector<std::string>& keys) {
    // Equal paths hash alike and collide under every pair, so a duplicate would use up all 1000
    // attempts before failing.
    if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size())
        return fail("the embedded file list holds a path twice");
    PhfLayout layout;
    if (keys.empty()) return layout;
    std::uint64_t seed = 0x5E17A4E5EEDULL;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (try_layout(keys, splitmix64(seed), layout)) return layout;
    }
    return fail("no perfect hash was found for the embedded files");
}

bool is_script_module(const std::string& path) {
    auto ends = [&](const char* s) {
        const std::size_t n = std::char_traits<char>::length(s);
        return path.size() >= n && path.compare(path.size() - n, n, s) == 0;
    };
    return ends(".js") || ends(".mjs");
}

std::string script_hash(const std::vector<std::uint8_t>& data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, data.data(), data.size());
    // A 32-byte digest gives 44 Base64 characters; the macro also counts the closing NUL.
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return std::string("'sha256-") + b64 + "'";
}

// An empty result means failure: even zero bytes of input compress to a non-empty stream, and
// build_assets relies on that.
std::vector<std::uint8_t> brotli_compress(const std::vector<std::uint8_t>& data, int quality) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    // Brotli reports 0 when the bound does not fit size_t.
    if (size == 0) size = data.size() + 1024;
    std::vector<std::uint8_t> out(size);
    static const std::uint8_t empty = 0;
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               data.empty() ? &empty : data.data(), &size, out.data()))
        return {};
    out.resize(size);
    return out;
}

result<std::unique_ptr<BuiltAssets>> build_assets(const std::vector<SourceFile>& files, int quality,
                                                  std::vector<std::vector<std::uint8_t>> compressed) {
    std::vector<std::string> keys;
    keys.reserve(files.size());
    for (const auto& f : files) keys.push_back(f.path);
    auto layout = build_phf(keys);
    if (!layout) return layout.take_error();
    // Ready-made streams are used only when their count matches; otherwise all are made again.
    if (compressed.size() != files.size()) {
        compressed.clear();
        for (const auto& f : files) compressed.push_back(brotli_compress(f.data, quality));
    }

    auto built = std::make_unique<BuiltAssets>();
    built->key = layout->key;
    built->displacements = layout->displacements;
    const std::size_t n = files.size();
    // All paths are in place before any entry takes a c_str(), since a later reallocation could
    // leave those pointers dangling.
    built->paths.resize(n);
    for (std::size_t slot = 0; slot < n; ++slot) built->paths[slot] = files[layout->slot_to_key[slot]].path;
    for (std::size_t slot = 0; slot < n; ++slot) {
        const std::size_t k = layout->slot_to_key[slot];
        const auto& stream = compressed[k];
        if (stream.empty()) return fail("could not compress " + files[k].path);
        // The offset is the blob size before the append: streams of 100 and 50 bytes start at 0
        // and 100.
        built->entries.push_back(AssetEntry{built->paths[slot].c_str(),
                                            static_cast<std::uint32_t>(built->paths[slot].size()),
                                            built->blob.size(), static_cast<std::uint32_t>(stream.size()),
                                            static_cast<std::uint32_t>(files[k].data.size())});
        built->blob.insert(built->blob.end(), stream.begin(), stream.end());
    }
    for (const auto& f : files)
        if (is_script_module(f.path)) built->script_hashes.push_back(script_hash(f.data));
    // Runs once script_hashes has stopped growing, for the same reason as with the paths.
    for (const auto& h : built->script_hashes) built->script_hash_ptrs.push_back(h.c_str());
    return built;
}

}  // namespace selvane
