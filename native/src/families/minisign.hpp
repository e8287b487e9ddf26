// Verification of minisign signatures (Ed25519 through libsodium): the
// legacy form "Ed" signs the file itself, the prehashed form "ED" its
// BLAKE2b-512 hash. The key id of the signature must be the key's, and the
// global signature must cover the trusted comment.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bridge/result.hpp"

namespace selvane {

struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
    bool prehashed = false;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// Accepts the Base64 text of a public-key file, the file's text, or its key line.
result<MinisignKey> parse_minisign_key(const std::string& text);
// Accepts the Base64 text of a .minisig file or the file's text.
result<MinisignSignature> parse_minisign_signature(const std::string& text);
// Errors are short lower-case reasons ("its signature does not match its content").
result<void> verify_minisign_file(const MinisignKey& key, const MinisignSignature& sig,
                                  const std::string& path);

// Hex of a key id as minisign prints it (most significant byte first).
std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& id);

}  // namespace selvane
