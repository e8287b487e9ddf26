// Build-time generator of the embedded web-file table.
//
//   selvane-embed-assets <web build folder> <out.cpp> <out.bin> [--quality N] [--cache DIR]
//
// Walks the folder (every file, no exclusions), compresses each file as one
// Brotli stream, finds the perfect-hash key and displacements, and writes the
// compressed streams to <out.bin> and a source file to <out.cpp> that pulls
// the blob in with the assembler's .incbin and holds the table itself.
// Outputs are rewritten only when they change, so an unchanged web build
// recompiles nothing. A missing folder gives an empty table (with a warning).
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_builder.hpp"

namespace fs = std::filesystem;
using namespace selvane;

namespace {

std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_if_changed(const fs::path& p, const std::string& content) {
    {
        std::ifstream in(p, std::ios::binary);
        if (in) {
            std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (old == content) return true;
        }
    }
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

// A C++ string literal; octal escapes so that a following digit is never swallowed.
std::string literal(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string hex_digest(const std::vector<std::uint8_t>& data) {
    unsigned char d[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(d, data.data(), data.size());
    char hex[2 * sizeof d + 1];
    sodium_bin2hex(hex, sizeof hex, d, sizeof d);
    return hex;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <web build folder> <out.cpp> <out.bin> [--quality N] [--cache DIR]\n", argv[0]);
        return 2;
    }
    if (sodium_init() < 0) return 1;
    const fs::path root = argv[1], out_cpp = argv[2], out_bin = argv[3];
    int quality = 9;
    fs::path cache;
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--quality") quality = std::clamp(std::atoi(argv[i + 1]), 0, 11);
        if (opt == "--cache") cache = argv[i + 1];
    }

    std::vector<SourceFile> files;
    if (fs::is_directory(root)) {
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file()) continue;
            SourceFile f;
            f.path = "/" + fs::relative(e.path(), root).generic_string();
            f.data = read_file(e.path());
            files.push_back(std::move(f));
        }
    } else {
        std::fprintf(stderr, "[embed] %s is not a folder: the program will embed no web files\n", root.c_str());
    }
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });

    // Compress in parallel; reuse streams of unchanged content from the cache.
    std::vector<std::vector<std::uint8_t>> streams(files.size());
    {
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i; (i = next++) < files.size();) {
                fs::path cached;
                if (!cache.empty()) {
                    cached = cache / (hex_digest(files[i].data) + "-q" + std::to_string(quality) + ".br");
                    if (fs::exists(cached)) {
                        streams[i] = read_file(cached);
                        if (!streams[i].empty()) continue;
                    }
                }
                streams[i] = brotli_compress(files[i].data, quality);
                if (!cached.empty() && !streams[i].empty()) {
                    std::ofstream out(cached, std::ios::binary);
                    out.write(reinterpret_cast<const char*>(streams[i].data()),
                              static_cast<std::streamsize>(streams[i].size()));
                }
            }
        };
        if (!cache.empty()) fs::create_directories(cache);
        const unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < n; ++t) pool.emplace_back(work);
        for (auto& t : pool) t.join();
    }

    auto built = build_assets(files, quality, std::move(streams));
    if (!built) {
        std::fprintf(stderr, "[embed] %s\n", built.err().c_str());
        return 1;
    }
    const BuiltAssets& b = **built;

    std::string blob(b.blob.begin(), b.blob.end());
    if (!write_if_changed(out_bin, blob)) {
        std::fprintf(stderr, "[embed] could not write %s\n", out_bin.c_str());
        return 1;
    }

    std::ostringstream src;
    src << "// Generated by selvane-embed-assets from " << root.generic_string() << ". Do not edit.\n"
        << "#include \"assets/asset_table.hpp\"\n\n";
    // The blob: the compressed streams in slot order, pulled in by the assembler.
    std::string bin_path = fs::absolute(out_bin).generic_string();
    std::string escaped;
    for (char c : bin_path) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    src << "__asm__(\".section .rodata.selvane_assets,\\\"a\\\",@progbits\\n\"\n"
        << "        \".balign 16\\n\"\n"
        << "        \".global selvane_asset_blob\\n\"\n"
        << "        \".hidden selvane_asset_blob\\n\"\n"
        << "        \".type selvane_asset_blob, @object\\n\"\n"
        << "        \"selvane_asset_blob:\\n\"\n"
        << "        \".incbin \\\"" << escaped << "\\\"\\n\"\n"
        << "        \".byte 0\\n\"\n"
        << "        \".size selvane_asset_blob, .-selvane_asset_blob\\n\"\n"
        << "        \".previous\\n\");\n\n"
        << "extern \"C\" const unsigned char selvane_asset_blob[];\n\n"
        << "namespace selvane {\nnamespace {\n\n";
    src << "// " << b.entries.size() << " files, " << b.blob.size() << " compressed bytes, content "
        << hex_digest(b.blob) << "\n";
    src << "constexpr std::uint64_t kKey = 0x" << std::hex << b.key << std::dec << "ULL;\n";
    src << "constexpr DisplacementPair kDisplacements[] = {\n";
    for (const auto& d : b.displacements) src << "    {" << d.d1 << "u, " << d.d2 << "u},\n";
    if (b.displacements.empty()) src << "    {0u, 0u},\n";
    src << "};\nconstexpr AssetEntry kEntries[] = {\n";
    for (const auto& e : b.entries)
        src << "    {" << literal(std::string(e.path, e.path_len)) << ", " << e.path_len << "u, " << e.offset << "u, "
            << e.size << "u, " << e.raw_size << "u},\n";
    if (b.entries.empty()) src << "    {\"\", 0u, 0u, 0u, 0u},\n";
    src << "};\nconstexpr const char* kScriptHashes[] = {\n";
    for (const auto& h : b.script_hashes) src << "    " << literal(h) << ",\n";
    if (b.script_hashes.empty()) src << "    nullptr,\n";
    src << "};\n\n}  // namespace\n\n"
        << "const AssetTable& embedded_assets() {\n"
        << "    static const AssetTable table(kKey, std::span<const DisplacementPair>(kDisplacements, "
        << b.displacements.size() << "),\n"
        << "                                  std::span<const AssetEntry>(kEntries, " << b.entries.size() << "),\n"
        << "                                  selvane_asset_blob, std::span<const char* const>(kScriptHashes, "
        << b.script_hashes.size() << "));\n"
        << "    return table;\n}\n\n}  // namespace selvane\n";
    if (!write_if_changed(out_cpp, src.str())) {
        std::fprintf(stderr, "[embed] could not write %s\n", out_cpp.c_str());
        return 1;
    }
    std::printf("[embed] %zu files, %zu compressed bytes\n", b.entries.size(), b.blob.size());
    return 0;
}
