#include "families/fs_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace selvane {
namespace {

std::string os_error(int err) { return std::strerror(err); }

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_;
};

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        auto n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string temp_name(const std::string& path) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    auto slash = path.rfind('/');
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp-" +
           std::to_string(rng() % 100000000);
}

// Writes into a temporary beside `path` through `fill`, then renames it over `path`.
template <class Fill>
result<void> replace_file(const std::string& path, bool create, bool create_new, Fill fill) {
    struct stat old {};
    bool exists = ::lstat(path.c_str(), &old) == 0;
    if (exists && create_new) return fail("failed to write file " + path + ": " + os_error(EEXIST));
    if (!exists && !create) return fail("failed to write file " + path + ": " + os_error(ENOENT));
    if (exists && S_ISDIR(old.st_mode)) return fail("failed to write file " + path + ": " + os_error(EISDIR));
    const std::string tmp = temp_name(path);
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.get() < 0) return fail("failed to write file " + path + ": " + os_error(errno));
    if (exists) ::fchmod(fd.get(), old.st_mode & 07777);
    auto ok = fill(fd.get());
    if (ok && ::fsync(fd.get()) != 0) ok = fail(os_error(errno));
    if (::close(fd.release()) != 0 && ok) ok = fail(os_error(errno));
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = fail(os_error(errno));
    if (!ok) {
        ::unlink(tmp.c_str());
        return fail("failed to write file " + path + ": " + ok.err());
    }
    return {};
}

}  // namespace

result<bytes> read_whole_file(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fail("failed to read file " + path + ": " + os_error(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail("failed to read file " + path + ": " + os_error(errno));
    if (S_ISDIR(st.st_mode)) return fail("failed to read file " + path + ": " + os_error(EISDIR));
    bytes out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[1 << 16];
    for (;;) {
        auto n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("failed to read file " + path + ": " + os_error(errno));
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

result<void> write_whole_file(const std::string& path, const std::uint8_t* data, std::size_t size,
                              WriteMode mode) {
    if (mode.append) {
        int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (mode.create ? O_CREAT : 0) |
                    (mode.create_new ? O_CREAT | O_EXCL : 0);
        Fd fd(::open(path.c_str(), flags, 0644));
        if (fd.get() < 0 || !write_all(fd.get(), data, size))
            return fail("failed to write file " + path + ": " + os_error(errno));
        return {};
    }
    return replace_file(path, mode.create, mode.create_new, [&](int fd) -> result<void> {
        if (!write_all(fd, data, size)) return fail(os_error(errno));
        return {};
    });
}

result<void> copy_whole_file(const std::string& from, const std::string& to) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return fail("failed to copy file " + from + ": " + os_error(errno));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || S_ISDIR(st.st_mode))
        return fail("failed to copy file " + from + ": " + os_error(S_ISDIR(st.st_mode) ? EISDIR : errno));
    auto r = replace_file(to, true, false, [&](int out) -> result<void> {
        std::uint8_t buf[1 << 16];
        for (;;) {
            auto n = ::read(in.get(), buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(os_error(errno));
            }
            if (n == 0) return {};
            if (!write_all(out, buf, static_cast<std::size_t>(n))) return fail(os_error(errno));
        }
    });
    if (!r)
        return fail("failed to copy file " + from + " to " + to + ": " +
                    r.err().substr(r.err().find(": ") + 2));
    return {};
}

result<std::string> uri_decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return fail("malformed escape in " + text);
        int hi = hex(text[i + 1]);
        int lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) return fail("malformed escape in " + text);
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

}  // namespace selvane
