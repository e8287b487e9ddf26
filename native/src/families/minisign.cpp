/*
 * Turns minisign text into fixed-size keys and signatures and checks a file on disk against them
 * with libsodium. Both parsers pass their input through file_text and lines_of, decode the Base64
 * lines and copy fields out only after the exact length and the algorithm letters match.
 * verify_minisign_file then takes the two parsed values, compares their key ids, checks the file's
 * signature and last the signature over the trusted comment.
 */
#include "families/minisign.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace selvane {
namespace {

std::vector<std::uint8_t> base64(const std::string& text) {
    // Four Base64 characters give at most three bytes, so a buffer as long as the text is large
    // enough; it is cut to the decoded length below. Bad input gives an empty vector, which the
    // parsers' length checks refuse.
    std::vector<std::uint8_t> out(text.size());
    size_t len = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return {};
    out.resize(len);
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // Blank lines are dropped, so the parsers' line indexes count only lines with text.
        if (!l.empty()) lines.push_back(l);
    }
    return lines;
}

// The text itself if it already is a minisign file, else its Base64 decoding.
std::string file_text(const std::string& text) {
    if (text.rfind("untrusted comment:", 0) == 0) return text;
    // A bare key line decodes to bytes starting with "Ed", not with the comment prefix, so it
    // comes back unchanged.
    auto decoded = base64(text);
    std::string s(decoded.begin(), decoded.end());
    return s.rfind("untrusted comment:", 0) == 0 ? s : text;
}

}  // namespace

std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& id) {
    std::string s;
    char buf[3];
    // The bytes 01 02 03 04 05 06 07 08 print as 0807060504030201.
    for (int i = 7; i >= 0; --i) {
        std::snprintf(buf, sizeof buf, "%02X", id[static_cast<std::size_t>(i)]);
        s += buf;
    }
    return s;
}

result<MinisignKey> parse_minisign_key(const std::string& text) {
    // sodium_init returns 1 when the library is already started, so only a negative value is a
    // failure.
    if (sodium_init() < 0) return fail("the signature library could not start");
    std::string line = file_text(text);
    auto lines = lines_of(line);
    if (lines.size() >= 2 && lines[0].rfind("untrusted comment:", 0) == 0) line = lines[1];
    auto raw = base64(line);
    // 2 algorithm letters + 8 key id bytes + 32 public key bytes = 42. The size is tested first,
    // so the letters are read only when they exist.
    if (raw.size() != 42 || raw[0] != 'E' || raw[1] != 'd') return fail("it is not a minisign public key");
    MinisignKey key;
    std::memcpy(key.key_id.data(), raw.data() + 2, 8);
    std::memcpy(key.public_key.data(), raw.data() + 10, 32);
    return key;
}

result<MinisignSignature> parse_minisign_signature(const std::string& text) {
    const std::string bad = "its signature is not a minisign signature";
    auto lines = lines_of(file_text(text));
    if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0) return fail(bad);
    auto raw = base64(lines[1]);
    // 2 algorithm letters + 8 key id bytes + 64 signature bytes = 74; the second letter selects
    // the plain or the prehashed form.
    if (raw.size() != 74 || raw[0] != 'E' || (raw[1] != 'd' && raw[1] != 'D')) return fail(bad);
    MinisignSignature sig;
    sig.prehashed = raw[1] == 'D';
    std::memcpy(sig.key_id.data(), raw.data() + 2, 8);
    std::memcpy(sig.signature.data(), raw.data() + 10, 64);
    const std::string prefix = "trusted comment: ";
    if (lines[2].rfind(prefix, 0) != 0) return fail(bad);
    // Kept without its prefix, because the global signature is checked over the bare comment text.
    sig.trusted_comment = lines[2].substr(prefix.size());
    auto global = base64(lines[3]);
    if (global.size() != 64) return fail(bad);
    std::memcpy(sig.global_signature.data(), global.data(), 64);
    return sig;
}

result<void> verify_minisign_file(const MinisignKey& key, const MinisignSignature& sig,
                                  const std::string& path) {
    if (sodium_init() < 0) return fail("the signature library could not start");
    // Compared before the file is opened, so a wrong key gets its own reason instead of a content
    // mismatch.
    if (sig.key_id != key.key_id)
        return fail("it was signed with key " + minisign_key_id_text(sig.key_id) +
                    ", not with the app's key " + minisign_key_id_text(key.key_id));
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("the downloaded file could not be read");
    bool good = false;
    if (sig.prehashed) {
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        std::vector<char> buf(1 << 16);
        while (in) {
            in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
            // The last read usually comes up short and ends the loop, yet its bytes still count: a
            // file of 100000 bytes is hashed as 65536 and then 34464.
            if (in.gcount() > 0)
                crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()),
                                          static_cast<unsigned long long>(in.gcount()));
        }
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&state, hash, sizeof hash);
        good =
            crypto_sign_verify_detached(sig.signature.data(), hash, sizeof hash, key.public_key.data()) == 0;
    } else {
        // The plain form signs the content itself, so the whole file has to be in memory for one
        // call.
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        good = crypto_sign_verify_detached(sig.signature.data(),
                                           reinterpret_cast<const unsigned char*>(all.data()), all.size(),
                                           key.public_key.data()) == 0;
    }
    if (!good) return fail("its signature does not match its content");
    // The signed message is the 64 signature bytes followed directly by the comment, which ties
    // the comment to this one signature.
    std::vector<unsigned char> signed_comment(sig.signature.begin(), sig.signature.end());
    signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                    key.public_key.data()) != 0)
        return fail("the trusted comment of its signature was altered");
    return {};
}

}  // namespace selvane
