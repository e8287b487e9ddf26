// SipHash-c-d with 128-bit output, as the embedded web-file table hashes its
// paths (SipHash-1-3, keys k0 = 0, k1 = the table's key). Used both by the
// build-time generator and by the look-up at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace selvane {

struct Hash128 {
    std::uint64_t h1 = 0;  // first 64-bit half of the output
    std::uint64_t h2 = 0;  // second half
};

// c compression rounds, d finalisation rounds.
Hash128 siphash128(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len, int c = 1, int d = 3);

inline Hash128 siphash13_128(std::uint64_t key, std::string_view bytes) {
    return siphash128(0, key, bytes.data(), bytes.size(), 1, 3);
}

// Where a key lands in a table of `entries` slots with `pairs` displacement pairs.
struct PhfIndex {
    std::uint32_t g = 0, f1 = 0, f2 = 0;
};
inline PhfIndex phf_index(const Hash128& h) {
    return PhfIndex{static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
                    static_cast<std::uint32_t>(h.h2)};
}
inline std::uint32_t phf_displace(std::uint32_t f1, std::uint32_t f2, std::uint32_t d1, std::uint32_t d2) {
    return d2 + f1 * d1 + f2;  // wraps modulo 2^32
}

}  // namespace selvane
