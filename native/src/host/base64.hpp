// Base64 (standard alphabet, padded) for the bridge host's byte payloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvane::host {

// Turns each three bytes into four characters and pads a shorter tail with "=". With size 0 the
// data is not read and the result is empty.
inline std::string base64_encode(const std::uint8_t* data, std::size_t size) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for sizes 0 and 1.
    for (; i + 2 < size; i += 3) {
        std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += abc[v & 63];
    }
    if (i < size) {
        // The missing bytes count as zero bits: "M" becomes "TQ==" and "Ma" becomes "TWE=".
        std::uint32_t v = data[i] << 16;
        if (i + 1 < size) v |= data[i + 1] << 8;
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += i + 1 < size ? abc[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Gives nullopt for a character outside the alphabet, line breaks included, for data after a "="
// and for more than two "=".
inline std::optional<std::vector<std::uint8_t>> base64_decode(const std::string& text) {
    static const auto table = [] {
        std::vector<int> t(256, -1);
        const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < abc.size(); ++i)
            t[static_cast<unsigned char>(abc[i])] = static_cast<int>(i);
        return t;
    }();
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    std::size_t pad = 0;
    for (char c : text) {
        if (c == '=') {
            ++pad;
            continue;
        }
        int v = table[static_cast<unsigned char>(c)];
        if (v < 0 || pad) return std::nullopt;
        // Bits already written out drop off the top of the unsigned accumulator. For "TWFu" the
        // count of waiting bits goes 6, 12 to 4, 10 to 2, 8 to 0, which gives three bytes.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
        }
    }
    if (pad > 2) return std::nullopt;
    return out;
}

}  // namespace selvane::host
