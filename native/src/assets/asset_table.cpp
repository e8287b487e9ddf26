/*
 * Looks up embedded files by perfect hash, decompresses them and answers the page's requests with
 * a path, a media type and a body. serve_asset cleans the URL path, tries up to four table keys in
 * order, and has media_type_for judge the bytes before they move into the response.
 * Percent-decoding and UTF-8 repair are separate steps, so file paths can be decoded without their
 * bytes being changed. Nothing here keeps state between calls.
 */
#include "assets/asset_table.hpp"

#include <brotli/decode.h>

#include <cstring>

#include "assets/siphash.hpp"

namespace selvane {

std::optional<std::size_t> AssetTable::slot_for(std::string_view key) const {
    // Both lengths are divisors below, so an empty table must leave here.
    if (entries_.empty() || disps_.empty()) return std::nullopt;
    const PhfIndex ix = phf_index(siphash13_128(key_, key));
    const DisplacementPair& d = disps_[ix.g % disps_.size()];
    return phf_displace(ix.f1, ix.f2, d.d1, d.d2) % static_cast<std::uint32_t>(entries_.size());
}

const AssetEntry* AssetTable::find(std::string_view key) const {
    auto slot = slot_for(key);
    if (!slot) return nullptr;
    const AssetEntry& e = entries_[*slot];
    // The hash sends unknown keys to some slot too; only this comparison tells them apart.
    if (std::string_view(e.path, e.path_len) != key) return nullptr;
    return &e;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    const AssetEntry* e = find(key);
    if (!e) return std::nullopt;
    std::vector<std::uint8_t> out(e->raw_size);
    std::size_t out_size = out.size();
    // A zero-byte file still has a (tiny) stream; the decoder wants a non-null buffer.
    std::uint8_t dummy = 0;
    auto rc = BrotliDecoderDecompress(e->size, blob_ + e->offset, &out_size, out.empty() ? &dummy : out.data());
    // out_size goes in as the capacity and comes back as the bytes written; a stream that yields
    // fewer than raw_size counts as damaged.
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != e->raw_size) return std::nullopt;
    return out;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string rooted(std::string_view key) {
    std::string k(key);
    if (k.empty() || k.front() != '/') k.insert(k.begin(), '/');
    return k;
}

}  // namespace

std::string sanitize_utf8(std::string_view s) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t len = 0;
        // Bounds for the second byte only. The cases below narrow them to shut out overlong forms
        // (E0, F0), UTF-16 surrogates (ED) and values above U+10FFFF (F4).
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        // Stray continuation bytes and the leads C0, C1 and F5 to FF can start no sequence, so
        // each is replaced on its own.
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // Maximal subpart: replace the valid prefix of a broken sequence once.
        std::size_t j = 1;
        while (j < len && i + j < n) {
            const unsigned char b = p[i + j];
            const unsigned char l = (j == 1) ? lo : 0x80, h = (j == 1) ? hi : 0xBF;
            if (b < l || b > h) break;
            ++j;
        }
        if (j == len) {
            out.append(s.substr(i, len));
        } else {
            out += kReplacement;
        }
        // Steps past the accepted prefix but not the byte that broke it: E2 82 41 gives one
        // U+FFFD, then "A".
        i += j;
    }
    return out;
}

// Repair waits for the whole decoded string, since a character such as "%C3%A9" arrives as two
// escapes.
std::string percent_decode(std::string_view s) { return sanitize_utf8(percent_decode_raw(s)); }

std::string percent_decode_raw(std::string_view s) {
    std::string raw;
    raw.reserve(s.size());
    // A single pass, so "%2541" becomes "%41" and is not decoded again. "+" stays a plus.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                raw.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        raw.push_back(s[i]);
    }
    return raw;
}

std::optional<std::string> sniff_media_type(std::span<const std::uint8_t> c) {
    // The magics are string_view literals because several hold NUL bytes, where a C string would
    // end.
    auto starts = [&](std::string_view magic, std::size_t at = 0) {
        return c.size() >= at + magic.size() && std::memcmp(c.data() + at, magic.data(), magic.size()) == 0;
    };
    using namespace std::string_view_literals;
    if (starts("\x89PNG\r\n\x1A\n"sv)) return "image/png";
    if (starts("\xFF\xD8\xFF"sv)) return "image/jpeg";
    if (starts("GIF87a"sv) || starts("GIF89a"sv)) return "image/gif";
    // RIFF is shared by several formats; bytes 8 to 11 name the one inside.
    if (starts("RIFF"sv) && starts("WEBP"sv, 8)) return "image/webp";
    if (starts("RIFF"sv) && starts("WAVE"sv, 8)) return "audio/x-wav";
    if (starts("RIFF"sv) && starts("AVI "sv, 8)) return "video/x-msvideo";
    // Two letters are weak evidence, so the reserved header bytes 6 to 9 must be zero as well.
    if (starts("BM"sv) && c.size() >= 26 && c[6] == 0 && c[7] == 0 && c[8] == 0 && c[9] == 0) return "image/bmp";
    if (starts("\x00\x00\x01\x00"sv) && c.size() >= 6 && c[4] != 0) return "image/vnd.microsoft.icon";
    if (starts("II*\x00"sv) || starts("MM\x00*"sv)) return "image/tiff";
    if (starts("ftyp"sv, 4)) {
        if (starts("avif"sv, 8)) return "image/avif";
        if (starts("heic"sv, 8) || starts("heix"sv, 8)) return "image/heic";
        if (starts("qt  "sv, 8)) return "video/quicktime";
        if (starts("M4A "sv, 8)) return "audio/mp4";
        // Any other brand is taken as MP4, so specific brands must be tested above this line.
        return "video/mp4";
    }
    if (starts("\x1A\x45\xDF\xA3"sv)) {
        // WebM and Matroska open with the same four bytes; the document type near the start
        // separates them.
        std::string_view head(reinterpret_cast<const char*>(c.data()), std::min<std::size_t>(c.size(), 64));
        return head.find("webm") != std::string_view::npos ? "video/webm" : "video/x-matroska";
    }
    if (starts("%PDF-"sv)) return "application/pdf";
    if (starts("PK\x03\x04"sv)) return "application/zip";
    if (starts("\x1F\x8B"sv)) return "application/gzip";
    if (starts("7z\xBC\xAF\x27\x1C"sv)) return "application/x-7z-compressed";
    // Split in two because "\x00a" would be read as a single hex escape.
    if (starts("\x00" "asm"sv)) return "application/wasm";
    if (starts("wOFF"sv)) return "font/woff";
    if (starts("wOF2"sv)) return "font/woff2";
    if (starts("\x00\x01\x00\x00\x00"sv)) return "font/ttf";
    if (starts("OTTO"sv)) return "font/otf";
    if (starts("ID3"sv)) return "audio/mpeg";
    if (starts("OggS"sv)) return "audio/ogg";
    if (starts("fLaC"sv)) return "audio/x-flac";
    if (starts("SQLite format 3\x00"sv)) return "application/vnd.sqlite3";
    return std::nullopt;
}

std::string media_type_for(std::string_view requested_path, std::span<const std::uint8_t> content) {
    if (!ends_with(requested_path, ".svg")) {
        if (auto t = sniff_media_type(content); t && *t != "text/plain") return *t;
    }
    const auto dot = requested_path.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : requested_path.substr(dot + 1);
    struct Ending {
        std::string_view ext, type;
    };
    static constexpr Ending kEndings[] = {
        {"css", "text/css"},         {"less", "text/css"},
        {"sass", "text/css"},        {"styl", "text/css"},
        {"csv", "text/csv"},         {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"}, {"js", "text/javascript"},
        {"mjs", "text/javascript"},  {"json", "application/json"},
        {"jsonld", "application/ld+json"}, {"mp4", "video/mp4"},
        {"bin", "application/octet-stream"}, {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},    {"txt", "text/plain"},
    };
    if (dot != std::string_view::npos) {
        for (const auto& e : kEndings)
            if (e.ext == ext) return std::string(e.type);
    }
    // Paths without a listed ending, such as "settings" answered by "/settings.html", count as
    // pages. The endings are matched case-sensitively.
    return "text/html";
}

std::optional<AssetResponse> serve_asset(const AssetTable& table, std::string_view url_path) {
    std::string_view p = url_path;
    // Happens before decoding, so a final "%2F" is kept.
    if (!p.empty() && p.back() == '/') p.remove_suffix(1);
    std::string path = percent_decode(p);
    if (path.empty())
        path = "index.html";
    else if (path.front() == '/')
        path.erase(path.begin());

    // "/docs/" becomes "docs" and tries "/docs", "/docs.html", "/docs/index.html", then
    // "/index.html", so an unknown path still gets the main page.
    const std::string candidates[] = {rooted(path), rooted(path + ".html"), rooted(path + "/index.html"),
                                      "/index.html"};
    for (const auto& key : candidates) {
        auto data = table.get(key);
        if (!data) continue;
        AssetResponse r;
        r.path = key;
        // Must come before the move of *data below. It is given the requested path, not the key
        // that matched.
        r.media_type = media_type_for(path, *data);
        if (ends_with(key, ".html")) {
            // HTML is repaired to valid UTF-8; other files go out byte for byte.
            std::string text = sanitize_utf8(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
            r.body.assign(text.begin(), text.end());
        } else {
            r.body = std::move(*data);
        }
        return r;
    }
    return std::nullopt;
}

}  // namespace selvane
