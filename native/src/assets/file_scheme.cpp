/*
 * Serves files from disk to the page, limited to paths that match the scope patterns, with support
 * for byte ranges. A request is decoded, checked against the scope by its resolved path, opened,
 * and then answered whole, as one range or as a multipart body. The scope check and the open
 * resolve the path through the same function, and the size comes from the opened file. Scope
 * refusals, missing files and failed reads go back as plain text with a status code.
 */
#include "assets/file_scheme.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "app/context.hpp"
#include "assets/asset_table.hpp"
#include "assets/byte_ranges.hpp"

namespace selvane {
namespace {

namespace fs = std::filesystem;

// "**" any run of characters, "*" any run without "/", everything else literally.
bool glob(const char* p, const char* t) {
    while (*p) {
        if (p[0] == '*' && p[1] == '*') {
            p += 2;
            if (!*p) return true;
            for (const char* s = t;; ++s) {
                if (glob(p, s)) return true;
                if (!*s) return false;
            }
        }
        if (*p == '*') {
            ++p;
            for (const char* s = t;; ++s) {
                if (glob(p, s)) return true;
                // The rest of the pattern has already been tried at the "/" itself, so a run may
                // stop there but not cross it.
                if (!*s || *s == '/') return false;
            }
        }
        if (*p != *t) return false;
        ++p;
        ++t;
    }
    return *t == '\0';
}

std::string real_path(const std::string& path) {
    std::error_code ec;
    // Resolves links in the part that exists and normalises the rest, so a path to a file that is
    // not there still gives a comparable result.
    auto p = fs::weakly_canonical(fs::path(path), ec);
    return ec ? fs::path(path).lexically_normal().string() : p.string();
}

// The pattern with the folder before its first wildcard resolved the same
// way as the requested path, so a symbolic link in the app's own folder
// path does not make its files unreachable.
std::string resolved_pattern(const AppPaths& paths, const std::string& pattern) {
    auto expanded = paths.expand(pattern);
    // An unknown variable gives an empty pattern, which asset_scope_allows skips.
    if (!expanded) return {};
    auto star = expanded->find('*');
    std::string base = expanded->substr(0, star);
    const std::string rest = star == std::string::npos ? "" : expanded->substr(star);
    const bool slash = !base.empty() && base.back() == '/';
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string resolved = real_path(base);
    if (slash && resolved != "/") resolved += '/';
    return resolved + rest;
}

std::string content_type(const std::string& path) {
    static const std::map<std::string, std::string> types = {
        {"mp4", "video/mp4"},
        {"m4v", "video/mp4"},
        {"mov", "video/quicktime"},
        {"webm", "video/webm"},
        {"mkv", "video/x-matroska"},
        {"avi", "video/x-msvideo"},
        {"ogv", "video/ogg"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"bmp", "image/bmp"},
        {"svg", "image/svg+xml"},
        {"avif", "image/avif"},
        {"heic", "image/heic"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"ico", "image/x-icon"},
        {"pdf", "application/pdf"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"json", "application/json"},
        {"txt", "text/plain"},
        {"csv", "text/csv"},
        {"mp3", "audio/mpeg"},
        {"m4a", "audio/mp4"},
        {"wav", "audio/wav"},
        {"ogg", "audio/ogg"},
        {"dcm", "application/dicom"},
    };
    // A dotfile such as ".png" has no extension here and falls to the binary type; "a.JPG" is
    // looked up as "jpg".
    std::string ext = fs::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto it = types.find(ext);
    return it == types.end() ? "application/octet-stream" : it->second;
}

FileSchemeResponse text_response(int status, const char* reason, const std::string& text) {
    FileSchemeResponse r;
    r.status = status;
    r.reason = reason;
    // The origin header lets the page read the error text across origins too.
    r.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Access-Control-Allow-Origin", kAppOrigin}};
    r.body.assign(text.begin(), text.end());
    return r;
}

// Appends to out, so a multipart body can grow part by part. False means a short read, after which
// out holds padding that the callers discard.
bool read_range(std::ifstream& in, const ByteRange& range, std::vector<std::uint8_t>& out) {
    const std::size_t at = out.size();
    out.resize(at + range.length());
    // An earlier read past the end leaves the stream failed, and seekg would then do nothing.
    in.clear();
    in.seekg(static_cast<std::streamoff>(range.first));
    in.read(reinterpret_cast<char*>(out.data() + at), static_cast<std::streamsize>(range.length()));
    return static_cast<std::uint64_t>(in.gcount()) == range.length();
}

std::string content_range(const ByteRange& r, std::uint64_t size) {
    return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + std::to_string(size);
}

std::string make_boundary() {
    static const char digits[] = "0123456789abcdef";
    std::random_device rd;
    std::string b = "selvane-byteranges-";
    // The body is not searched for the boundary; 16 random hex digits make a clash with file bytes
    // improbable.
    for (int i = 0; i < 16; ++i) b.push_back(digits[rd() % 16]);
    return b;
}

}  // namespace

std::string decode_file_url_path(const std::string& url_path) {
    std::string path = percent_decode_raw(url_path);
    // "/%2Fhome%2F..." (the page's encoding of a whole path) decodes to "//home/...".
    if (path.rfind("//", 0) == 0) path.erase(0, 1);
    return path;
}

bool asset_scope_allows(const AppPaths& paths, const std::vector<std::string>& scope,
                        const std::string& path) {
    // A decoded "%00" would cut the path short in the C-string calls that follow.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
    // Matching the resolved path means that ".." and links are judged by where they lead.
    const std::string real = real_path(path);
    for (const auto& pattern : scope) {
        const std::string p = resolved_pattern(paths, pattern);
        if (!p.empty() && glob(p.c_str(), real.c_str())) return true;
    }
    return false;
}

FileSchemeResponse serve_local_file(const AppPaths& paths, const std::vector<std::string>& scope,
                                    const std::string& url_path, const std::string& range) {
    const std::string path = decode_file_url_path(url_path);
    if (!asset_scope_allows(paths, scope, path))
        return text_response(403, "Forbidden", "asset protocol not configured to allow the path: " + path);
    const std::string real = real_path(path);
    // Served on the main thread: opened without waiting and checked on the
    // open file, so a FIFO or device put in its place never stalls the window.
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    // Type and size are asked of the open descriptor, not of the path, which could name another
    // file by then.
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The stream reopens the descriptor's own file, which is known to be regular.
    std::ifstream in;
    if (regular) in.open("/proc/self/fd/" + std::to_string(fd), std::ios::binary);
    if (regular && !in) in.open(real, std::ios::binary);  // no /proc mounted
    // The stream has its own opening of the file by now and does not need this descriptor.
    if (fd >= 0) ::close(fd);
    if (!regular || !in) return text_response(404, "Not Found", "File does not exist at path: " + path);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::string type = content_type(real);

    FileSchemeResponse r;
    // The page reads local files across origins: without the expose list its
    // fetch sees no Content-Range and cannot tell which part it got.
    r.headers = {{"Accept-Ranges", "bytes"},
                 {"Access-Control-Allow-Origin", kAppOrigin},
                 {"Access-Control-Expose-Headers", "Accept-Ranges, Content-Range, Content-Length"}};
    RangeRequest req = parse_range_header(range, size);
    if (req.kind == RangeRequest::Unsatisfiable) {
        r.status = 416;
        r.reason = "Range Not Satisfiable";
        // The "*" in place of a range tells the client the real size.
        r.headers.push_back({"Content-Range", "bytes */" + std::to_string(size)});
        return r;
    }
    if (req.kind == RangeRequest::Whole) {
        // ByteRange cannot express zero bytes, so an empty file asks for one and the read falls
        // short; the size test lets that pass and the resize below drops the extra byte.
        if (!read_range(in, ByteRange{0, size ? size - 1 : 0}, r.body) && size > 0)
            return text_response(500, "Internal Server Error", "The file could not be read: " + path);
        r.body.resize(size);
        r.headers.push_back({"Content-Type", type});
        r.headers.push_back({"Content-Length", std::to_string(size)});
        return r;
    }
    r.status = 206;
    r.reason = "Partial Content";
    if (req.ranges.size() == 1) {
        ByteRange one = req.ranges[0];
        // A player asks "bytes=N-" and reads on: answer a slice, not the rest of a large video.
        if (one.open_ended && one.length() > kOpenRangeSlice) one.last = one.first + kOpenRangeSlice - 1;
        if (!read_range(in, one, r.body))
            return text_response(500, "Internal Server Error", "The file could not be read: " + path);
        r.headers.push_back({"Content-Type", type});
        // Built from the range as shortened above, so the client can see where to ask next.
        r.headers.push_back({"Content-Range", content_range(one, size)});
        r.headers.push_back({"Content-Length", std::to_string(one.length())});
        return r;
    }
    const std::string boundary = make_boundary();
    auto append = [&](const std::string& s) { r.body.insert(r.body.end(), s.begin(), s.end()); };
    // Parts follow the header's order, overlaps included, each with its own type and range; an
    // open-ended one is not cut to a slice here.
    for (const auto& part : req.ranges) {
        append("--" + boundary + "\r\nContent-Type: " + type +
               "\r\nContent-Range: " + content_range(part, size) + "\r\n\r\n");
        if (!read_range(in, part, r.body))
            return text_response(500, "Internal Server Error", "The file could not be read: " + path);
        append("\r\n");
    }
    // The two extra dashes close the body. The length is taken after this, since it covers the
    // part headers and delimiters too.
    append("--" + boundary + "--\r\n");
    r.headers.push_back({"Content-Type", "multipart/byteranges; boundary=" + boundary});
    r.headers.push_back({"Content-Length", std::to_string(r.body.size())});
    return r;
}

}  // namespace selvane
