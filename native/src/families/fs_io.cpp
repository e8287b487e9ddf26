/*
 * Does the disk work on paths that were resolved and checked beforehand, and makes sure that the
 * file reached is still the checked one. Most operations open the parent folder without following
 * a final link, compare its real path with the expected one, and then name the entry relative to
 * that descriptor. Whole-file writes and copies fill a temporary file and rename it into place,
 * while appends change the file directly. Errors travel as errno values or text from the helpers,
 * and the public functions put the operation and path in front.
 */
#include "families/fs_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace selvane {
namespace {

// Callers pass errno straight away or save it first, since a later system call may overwrite it.
std::string os_error(int err) { return std::strerror(err); }

// Sole owner of a descriptor, closed on destruction. -1 means it holds none, which makes early
// returns free of cleanup code.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Leaves -1 behind in the source, so the descriptor is closed once.
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&&) = delete;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes the old descriptor before taking the new one. make_folder walks down a path this way,
    // holding one folder at a time.
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Hands the descriptor to the caller, who must now close it.
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_;
};

// One write may take only part of the data, so this advances until nothing is left: of 100 bytes
// with 60 taken, the next round offers 40. On false, errno holds the reason and part of the data
// may already be written.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        auto n = ::write(fd, data, size);
        if (n < 0) {
            // Interrupted by a signal before anything was written, so the same range is tried
            // again.
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The path the kernel has for an open descriptor, or "" where /proc is not mounted.
std::string opened_path(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(4096, '\0');
    auto n = ::readlink(link.c_str(), target.data(), target.size());
    // readlink does not report a cut-off result. A completely filled buffer may be one, so it is
    // treated as unknown.
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return {};
    target.resize(static_cast<std::size_t>(n));
    return target;
}

// The checked path is the resolved one; a link swapped into it after the
// check would make the opened file another one.
bool is_checked_file(int fd, const std::string& path) {
    const std::string opened = opened_path(fd);
    // An unknown path passes, so without /proc this comparison adds nothing and O_NOFOLLOW alone
    // guards the last component.
    return opened.empty() || opened == path;
}

const char* const kMoved = "the file was replaced by a link after it was checked";

// Opens an existing file to read without following a final link and without
// waiting: a FIFO or a device would block the reading thread for good.
result<Fd> open_for_reading(const std::string& path, const std::string& what) {
    // `what` is the operation named in the message, so reading and copying share this function.
    const std::string prefix = "failed to " + what + " " + path + ": ";
    // O_NOFOLLOW covers only the last component of the path. A link swapped in for a folder
    // further up is caught by is_checked_file below.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return fail(prefix + os_error(errno));
    struct stat st {};
    // Asks about the open descriptor and not the path, so the answer is for the very file that
    // will be read.
    if (::fstat(fd.get(), &st) != 0) return fail(prefix + os_error(errno));
    if (S_ISDIR(st.st_mode)) return fail(prefix + os_error(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(prefix + path + " is not a regular file.");
    if (!is_checked_file(fd.get(), path)) return fail(prefix + kMoved);
    int flags = ::fcntl(fd.get(), F_GETFL);
    // O_NONBLOCK was needed only for the open. It is cleared now that the file is known to be a
    // regular one.
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// The folder a file is written in, opened without following a link and
// confirmed to be the checked one; the file is then named relative to it.
struct Folder {
    // Keeps the folder open as long as `name` is in use. Calls relative to this descriptor stay in
    // the same folder even if its path is renamed or replaced.
    Fd fd;
    std::string name;  // the file's name inside it
};

// As open_folder_of, with the reason kept: an errno value, or kMovedCode.
constexpr int kMovedCode = -1;
// Returns 0 on success. Kept apart from open_folder_of because entry_exists has to tell a missing
// folder from other failures, which a message would hide.
int open_folder_raw(const std::string& path, Folder& out) {
    if (path == "/") {
        // The root has no folder above it: it is named "." inside itself.
        out.fd.reset(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        out.name = ".";
        return out.fd.get() < 0 ? errno : 0;
    }
    auto slash = path.rfind('/');
    // A path without a slash, or one ending in a slash, has no usable folder and name.
    if (slash == std::string::npos || slash + 1 == path.size()) return EINVAL;
    // "/a/b.txt" splits into "/a" and "b.txt"; "/a" splits into "/" and "a".
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    out.fd.reset(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    out.name = path.substr(slash + 1);
    if (out.fd.get() < 0) return errno;
    // O_NOFOLLOW does not cover folders above the last one, so the opened path is compared with
    // the expected one as well.
    if (!is_checked_file(out.fd.get(), dir)) return kMovedCode;
    return 0;
}

std::string reason(int code) { return code == kMovedCode ? kMoved : os_error(code); }

result<Folder> open_folder_of(const std::string& path) {
    Folder f{Fd(), {}};
    if (int code = open_folder_raw(path, f); code != 0) return fail(reason(code));
    return f;
}

// Opens `name` inside `dir` as a folder without following a link.
int open_subfolder(int dir, const std::string& name) {
    return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

// The names in an open folder, "." and ".." left out; takes `fd`.
result<std::vector<std::string>> names_in(int fd) {
    // On success the stream owns `fd` and closedir closes it. On failure it is still ours and has
    // to be closed here.
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        int err = errno;
        ::close(fd);
        return fail(os_error(err));
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error. Clearing errno first lets the check
    // after the loop tell them apart.
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    // Saved before closedir, which may change errno.
    int err = errno;
    ::closedir(d);
    if (err != 0) return fail(os_error(err));
    return names;
}

// Removes `name` inside `dir` and, for a folder, all it holds; links are removed, never followed.
result<void> remove_tree_at(int dir, const std::string& name) {
    // Works depth first, since a folder can be removed only when empty. Each level is opened
    // relative to the one above, so the walk cannot be led elsewhere by a link. The first failure
    // stops it, and whatever was removed by then stays removed.
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(os_error(errno));
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(dir, name.c_str(), 0) != 0) return fail(os_error(errno));
        return {};
    }
    Fd sub(open_subfolder(dir, name));
    if (sub.get() < 0) return fail(os_error(errno));
    // names_in closes the descriptor it is given. The duplicate goes there, and `sub` stays open
    // for removing the children.
    Fd listing(::dup(sub.get()));
    if (listing.get() < 0) return fail(os_error(errno));
    auto names = names_in(listing.release());
    if (!names) return names.take_error();
    for (const auto& n : *names) {
        auto r = remove_tree_at(sub.get(), n);
        if (!r) return r;
    }
    if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) return fail(os_error(errno));
    return {};
}

// "a.txt" becomes something like ".a.txt.tmp-123". The number only makes a clash unlikely; O_EXCL
// in replace_file is what refuses a name already in use.
std::string temp_name(const std::string& name) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return "." + name + ".tmp-" + std::to_string(rng() % 100000000);
}

// Writes into a temporary beside `path` through `fill`, then renames it over `path`.
template <class Fill>
result<void> replace_file(const std::string& path, bool create, bool create_new, Fill fill) {
    // The temporary lies in the same folder as the target, because a rename works only within one
    // file system. Readers see the old file or the complete new one, never a half-written one.
    auto folder = open_folder_of(path);
    if (!folder) return fail("failed to write file " + path + ": " + folder.err());
    const int dir = folder->fd.get();
    const std::string& name = folder->name;
    struct stat old {};
    // A link at this name counts as existing but is not followed; the rename later replaces the
    // link itself and leaves its target alone.
    bool exists = ::fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && create_new) return fail("failed to write file " + path + ": " + os_error(EEXIST));
    if (!exists && !create) return fail("failed to write file " + path + ": " + os_error(ENOENT));
    if (exists && S_ISDIR(old.st_mode)) return fail("failed to write file " + path + ": " + os_error(EISDIR));
    const std::string tmp = temp_name(name);
    // O_EXCL guarantees a new file, so nothing that already has this name is opened or
    // overwritten.
    Fd fd(::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.get() < 0) return fail("failed to write file " + path + ": " + os_error(errno));
    // The new file takes over the old one's permission bits, including set-id and sticky;
    // otherwise replacing a 0600 file would leave it at 0644 less the umask.
    if (exists) ::fchmod(fd.get(), old.st_mode & 07777);
    auto ok = fill(fd.get());
    // The data is flushed before the rename, so that after a crash the name is not left pointing
    // at content that never reached the disk.
    if (ok && ::fsync(fd.get()) != 0) ok = fail(os_error(errno));
    // close can report a late write error, so it is checked before the rename. release() stops the
    // destructor from closing the same number again. An earlier error is kept over this one.
    if (::close(fd.release()) != 0 && ok) ok = fail(os_error(errno));
    if (ok && ::renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) ok = fail(os_error(errno));
    if (!ok) {
        ::unlinkat(dir, tmp.c_str(), 0);
        return fail("failed to write file " + path + ": " + ok.err());
    }
    return {};
}

// Writes into the existing file, unlike replace_file, so a failure midway can leave part of the
// data appended.
result<void> append_file(const std::string& path, const std::uint8_t* data, std::size_t size,
                         WriteMode mode) {
    const std::string prefix = "failed to write file " + path + ": ";
    auto folder = open_folder_of(path);
    if (!folder) return fail(prefix + folder.err());
    // create_new adds O_CREAT | O_EXCL whatever `create` says, so an existing file fails. With
    // neither set, a missing file fails. O_NONBLOCK keeps a FIFO from blocking the open before the
    // type is known.
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                (mode.create ? O_CREAT : 0) | (mode.create_new ? O_CREAT | O_EXCL : 0);
    Fd fd(::openat(folder->fd.get(), folder->name.c_str(), flags, 0644));
    if (fd.get() < 0) return fail(prefix + os_error(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(prefix + os_error(errno));
    if (!S_ISREG(st.st_mode)) return fail(prefix + path + " is not a regular file.");
    // Another name for the same file may lie outside the checked folders;
    // replacing writes a new file, but an append would change that one.
    if (st.st_nlink > 1) return fail(prefix + path + " has more than one link.");
    int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    if (!write_all(fd.get(), data, size)) return fail(prefix + os_error(errno));
    return {};
}

}  // namespace

result<bytes> read_whole_file(const std::string& path) {
    auto opened = open_for_reading(path, "read file");
    if (!opened) return opened.take_error();
    const int fd = opened->get();
    struct stat st {};
    ::fstat(fd, &st);
    bytes out;
    // The size is only a hint to save reallocations. The loop reads until the end, so a file that
    // grows, or one reporting size 0, is still read in full.
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[1 << 16];
    for (;;) {
        auto n = ::read(fd, buf, sizeof buf);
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
    if (mode.append) return append_file(path, data, size, mode);
    // write_all's errno is turned into text at once, before replace_file cleans up and makes
    // further calls.
    return replace_file(path, mode.create, mode.create_new, [&](int fd) -> result<void> {
        if (!write_all(fd, data, size)) return fail(os_error(errno));
        return {};
    });
}

// Opens the source first, so an unreadable one fails before anything is created beside the target.
// Copying a file onto itself also works, as the data goes to a temporary while the open source
// keeps the old content.
result<void> copy_whole_file(const std::string& from, const std::string& to) {
    auto in = open_for_reading(from, "copy file");
    if (!in) return in.take_error();
    // Creates the target if missing and replaces it if present.
    auto r = replace_file(to, true, false, [&](int out) -> result<void> {
        std::uint8_t buf[1 << 16];
        for (;;) {
            auto n = ::read(in->get(), buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(os_error(errno));
            }
            if (n == 0) return {};
            if (!write_all(out, buf, static_cast<std::size_t>(n))) return fail(os_error(errno));
        }
    });
    // Swaps replace_file's opening for one naming both paths: from "failed to write file /b: No
    // space left on device" only the text after the first ": " is kept.
    if (!r)
        return fail("failed to copy file " + from + " to " + to + ": " +
                    r.err().substr(r.err().find(": ") + 2));
    return {};
}

// Without `recursive` an existing folder is an error. With it, existing folders are passed
// through, so asking for one that is already there succeeds.
result<void> make_folder(const std::string& path, bool recursive) {
    const std::string prefix = "failed to create directory " + path + ": ";
    if (!recursive) {
        auto folder = open_folder_of(path);
        if (!folder) return fail(prefix + folder.err());
        if (::mkdirat(folder->fd.get(), folder->name.c_str(), 0777) != 0) return fail(prefix + os_error(errno));
        return {};
    }
    if (path.empty() || path[0] != '/') return fail(prefix + os_error(EINVAL));
    // Down from the root one folder at a time, each opened without following a link.
    Fd current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.get() < 0) return fail(prefix + os_error(errno));
    // Starts after the leading slash. "/a//b" gives the parts "a", "" and "b", and the empty one
    // is skipped. For "/" the loop does not run at all.
    std::size_t start = 1;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        int next = open_subfolder(current.get(), part);
        if (next < 0 && errno == ENOENT) {
            // EEXIST is accepted because another process may have created the folder since the
            // open failed. The second open then decides whether it is usable.
            if (::mkdirat(current.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
                return fail(prefix + os_error(errno));
            next = open_subfolder(current.get(), part);
        }
        if (next < 0) {
            int err = errno;
            if (err == ELOOP) return fail(prefix + kMoved);
            // ENOTDIR means that something other than a folder has this name, which for a create
            // request reads better as "exists".
            return fail(prefix + os_error(err == ENOTDIR ? EEXIST : err));
        }
        current.reset(next);
    }
    return {};
}

result<void> remove_entry(const std::string& path, bool recursive) {
    const std::string prefix = "failed to remove " + path + ": ";
    // open_folder_raw names the root "." inside itself, so it is refused here before any removal
    // starts.
    if (path == "/") return fail(prefix + os_error(EBUSY));
    auto folder = open_folder_of(path);
    if (!folder) return fail(prefix + folder.err());
    const int dir = folder->fd.get();
    const std::string& name = folder->name;
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(prefix + os_error(errno));
    result<void> done;
    if (recursive)
        done = remove_tree_at(dir, name);
    else if (::unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
        done = fail(os_error(errno));
    if (!done) return fail(prefix + done.err());
    return {};
}

result<struct stat> status_of(const std::string& path) {
    const std::string prefix = "failed to get information about " + path + ": ";
    auto folder = open_folder_of(path);
    if (!folder) return fail(prefix + folder.err());
    struct stat st {};
    // The last component is examined without following it, so that a link shows up as a link and
    // can be refused below.
    if (::fstatat(folder->fd.get(), folder->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(prefix + os_error(errno));
    // A checked path is a resolved one, so a link there was swapped in after the check.
    if (S_ISLNK(st.st_mode)) return fail(prefix + kMoved);
    return st;
}

// False means the entry is known to be absent. A permission problem or a replaced folder is an
// error, since neither says whether the entry is there.
result<bool> entry_exists(const std::string& path) {
    Folder folder{Fd(), {}};
    int code = open_folder_raw(path, folder);
    // If the folder is missing, or a file stands in its place, the entry cannot exist either.
    if (code == ENOENT || code == ENOTDIR) return false;
    if (code != 0) return fail("failed to check " + path + ": " + reason(code));
    struct stat st {};
    // Links are not followed, so a link whose target is gone still counts as existing.
    if (::fstatat(folder.fd.get(), folder.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return fail("failed to check " + path + ": " + os_error(errno));
}

result<std::vector<FolderEntry>> list_folder(const std::string& path) {
    const std::string prefix = "failed to read directory " + path + ": ";
    auto folder = open_folder_of(path);
    if (!folder) return fail(prefix + folder.err());
    Fd listed(open_subfolder(folder->fd.get(), folder->name));
    if (listed.get() < 0) return fail(prefix + (errno == ELOOP ? kMoved : os_error(errno)));
    // The duplicate is used up by names_in, while `listed` is still needed to look at each entry.
    Fd listing(::dup(listed.get()));
    if (listing.get() < 0) return fail(prefix + os_error(errno));
    auto names = names_in(listing.release());
    if (!names) return fail(prefix + names.err());
    std::vector<FolderEntry> out;
    for (const auto& n : *names) {
        FolderEntry e{n};
        struct stat own {};
        struct stat target {};
        if (::fstatat(listed.get(), n.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        e.is_symlink = S_ISLNK(own.st_mode);
        // For a link, the folder and file flags describe its target, so a link to a folder has
        // both is_symlink and is_directory set. If the target cannot be reached, the zeroed record
        // leaves both flags false and the link is still listed.
        if (!e.is_symlink)
            target = own;
        else if (::fstatat(listed.get(), n.c_str(), &target, 0) != 0)
            target = {};
        e.is_directory = S_ISDIR(target.st_mode);
        e.is_file = S_ISREG(target.st_mode);
        out.push_back(std::move(e));
    }
    return out;
}

// Decodes %XX escapes byte by byte and leaves other characters alone, "+" included. The result is
// raw bytes and is not checked as UTF-8.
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
        // Both digits must lie inside the text: "%4" has size 2, so i + 2 = 2 is already out of
        // range.
        if (i + 2 >= text.size()) return fail("malformed escape in " + text);
        int hi = hex(text[i + 1]);
        int lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) return fail("malformed escape in " + text);
        // "%2F" gives 2 * 16 + 15 = 47, which is "/". The loop then skips the two digits.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

}  // namespace selvane
