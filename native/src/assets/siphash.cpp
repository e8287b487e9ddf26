#include "assets/siphash.hpp"

#include <cstring>

namespace selvane {
namespace {

inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    void rounds(int n) {
        for (int i = 0; i < n; ++i) round();
    }
    std::uint64_t sum() const { return v0 ^ v1 ^ v2 ^ v3; }
};

inline std::uint64_t load_le(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace

Hash128 siphash128(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len, int c, int d) {
    State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
    s.v1 ^= 0xee;  // 128-bit output variant
    const auto* p = static_cast<const unsigned char*>(data);
    const std::size_t full = len - (len % 8);
    for (std::size_t i = 0; i < full; i += 8) {
        const std::uint64_t m = load_le(p + i, 8);
        s.v3 ^= m;
        s.rounds(c);
        s.v0 ^= m;
    }
    const std::uint64_t b = (static_cast<std::uint64_t>(len & 0xff) << 56) | load_le(p + full, len - full);
    s.v3 ^= b;
    s.rounds(c);
    s.v0 ^= b;
    s.v2 ^= 0xee;
    s.rounds(d);
    Hash128 h;
    h.h1 = s.sum();
    s.v1 ^= 0xdd;
    s.rounds(d);
    h.h2 = s.sum();
    return h;
}

}  // namespace selvane
