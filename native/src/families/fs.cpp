// plugin:fs — files for the page, inside the granted scope (see fs_scope.hpp).
//
// Every path argument is expanded and resolved once, checked, and the
// resolved path is what the operation then uses. Reads may reach the granted
// folders; writes, copy targets and removes only the app's own folders and
// paths the user picked in a dialog. Refusals: "forbidden path: <path>".
#include <sys/stat.h>

#include <memory>

#include "app/context.hpp"
#include "bridge/task_pool.hpp"
#include "families/families.hpp"
#include "families/fs_io.hpp"
#include "families/fs_scope.hpp"

namespace selvane {
namespace {

// Picks the scope test in check(): read asks may_read, write asks may_write.
enum class Access { read, write };

// Answers file commands in two ways. Reading, writing and copying whole files go to the task pool,
// since their time grows with the file; the other commands run inside handle. In both cases the
// path is checked before any file is touched.
class FsFamily : public Family {
public:
    std::string name() const override { return "fs"; }

    // Builds the scope from the app's own folders and the capability's allow and deny lists.
    // handle uses scope_ and tasks_ without a null test, so this has to succeed first.
    result<void> init(FamilyHost& host) override {
        paths_ = AppPaths::for_identifier(host.context.config.identifier);
        scope_ = std::make_unique<FsScope>(paths_, host.context.capability.fs_allow,
                                           host.context.capability.fs_deny);
        tasks_ = &host.tasks;
        return {};
    }

    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        // Set before anything else, because path_arg, base_dir and write name the command in their
        // errors through key_.
        key_ = command;
        if (command == "read_file" || command == "read_text_file") {
            auto path = path_arg(call, "path", "baseDir", Access::read);
            if (!path) return reply.reject(path.err()), true;
            // The path and the text flag are captured by value, as the task can run after handle
            // has returned and its locals are gone.
            background(reply, [p = *path, text = command == "read_text_file"](Reply& r) {
                auto data = read_whole_file(p);
                if (!data) return r.reject(data.err());
                // Text is the file's bytes copied unchanged into a string, with no encoding check
                // at this point. The other command hands the bytes over as they are.
                if (text) return r.resolve(std::string(data->begin(), data->end()));
                r.resolve_bytes(std::move(*data));
            });
        } else if (command == "write_file" || command == "write_text_file") {
            write(call, reply);
        } else if (command == "copy_file") {
            // The source needs read access only, the target write access. Each path has its own
            // base folder key in the same options, and both are checked before the copy is queued.
            auto from = path_arg(call, "fromPath", "fromPathBaseDir", Access::read);
            if (!from) return reply.reject(from.err()), true;
            auto to = path_arg(call, "toPath", "toPathBaseDir", Access::write);
            if (!to) return reply.reject(to.err()), true;
            background(reply, [f = *from, t = *to](Reply& r) {
                auto done = copy_whole_file(f, t);
                if (!done) return r.reject(done.err());
                r.resolve(nullptr);
            });
        } else if (command == "mkdir") {
            mkdir(call, reply);
        } else if (command == "remove") {
            remove(call, reply);
        } else if (command == "stat") {
            auto path = path_arg(call, "path", "baseDir", Access::read);
            if (!path) return reply.reject(path.err()), true;
            reply.answer(stat_of(*path));
        } else if (command == "exists") {
            auto path = path_arg(call, "path", "baseDir", Access::read);
            if (!path) return reply.reject(path.err()), true;
            // Three outcomes: an entry, no entry, or a failed check. Only the last one rejects; a
            // missing file resolves to false.
            auto there = entry_exists(*path);
            if (!there) return reply.reject(there.err()), true;
            reply.resolve(*there);
        } else if (command == "read_dir") {
            auto path = path_arg(call, "path", "baseDir", Access::read);
            if (!path) return reply.reject(path.err()), true;
            reply.answer(list_dir(*path));
        } else {
            return false;
        }
        return true;
    }

private:
    // Runs `work` on the pool with a Reply that outlives the call. The reply is moved from, so
    // callers must do nothing more with it after this. Holding it in a shared_ptr keeps the lambda
    // from needing a copyable Reply, and `mutable` lets work change what it captured.
    template <class Work>
    void background(Reply& reply, Work work) {
        tasks_->spawn(
            [r = std::make_shared<Reply>(std::move(reply)), work = std::move(work)]() mutable { work(*r); });
    }

    // `options.<base_key>` of the call, when given.
    result<std::optional<int>> base_dir(const json& options, const char* base_key) const {
        // Null stands for no options at all, which is what callers pass when the argument or
        // header is missing. A missing or null key gives the same empty result, while a value of
        // another type is an error and not ignored.
        if (options.is_null()) return std::optional<int>{};
        if (!options.is_object()) return fail(invalid_args(key_, "options", invalid_type(options, "a map")));
        auto it = options.find(base_key);
        if (it == options.end() || it->is_null()) return std::optional<int>{};
        if (!it->is_number_integer())
            return fail(invalid_args(key_, "options", invalid_type(*it, "a folder number")));
        return std::optional<int>{it->get<int>()};
    }

    // The one gate between a page path and the disk. The path is first expanded against the base
    // folder, then the expanded form is tested against the scope and returned. Callers must use
    // the returned path, not `given`, or they would act on something that was never tested. The
    // refusal shows the path as the page wrote it, so the resolved location is not revealed.
    result<std::string> check(const std::string& given, std::optional<int> base, Access access) const {
        auto real = expand_page_path(given, base, paths_);
        if (!real) return real;
        bool ok = access == Access::read ? scope_->may_read(*real) : scope_->may_write(*real);
        if (!ok) return fail("forbidden path: " + given);
        return real;
    }

    // Reads the path and its optional base folder from the JSON arguments, then leaves the
    // decision to check(). write() takes its path from a header and so calls check() directly.
    result<std::string> path_arg(const Invoke& call, const char* key, const char* base_key,
                                 Access access) const {
        auto path = take_arg(call, key, key_);
        if (!path) return path.take_error();
        if (!path->is_string()) return fail(invalid_args(key_, key, invalid_type(*path, "a path")));
        auto options = take_optional_arg(call, "options", key_);
        if (!options) return options.take_error();
        auto base = base_dir(options->value_or(json()), base_key);
        if (!base) return base.take_error();
        return check(path->get<std::string>(), *base, access);
    }

    // Lenient on purpose of defaults: a missing option or one that is not a boolean gives
    // `fallback`, so {"recursive": "yes"} reads as false for mkdir.
    static bool flag(const json& options, const char* name, bool fallback) {
        if (!options.is_object()) return fallback;
        auto it = options.find(name);
        return it != options.end() && it->is_boolean() ? it->get<bool>() : fallback;
    }

    // The content arrives as the raw body with `path` (URI-encoded) and
    // `options` (JSON text) as headers.
    void write(Invoke& call, Reply& reply) {
        // The body must hold raw bytes; std::get further down relies on this test.
        auto header = call.headers.find("path");
        if (header == call.headers.end() || !std::holds_alternative<bytes>(call.body))
            return reply.reject(invalid_args(
                key_, "path", "command " + key_ + " expects the content as the raw body with a path header"));
        // Decoding comes before check(), so the scope sees the real characters: "/a%2Fb" is tested
        // as "/a/b".
        auto given = uri_decode(header->second);
        if (!given) return reply.reject(invalid_args(key_, "path", given.err()));
        json options;
        // An empty header counts as no header. options then stays null, which base_dir and flag
        // both accept.
        if (auto o = call.headers.find("options"); o != call.headers.end() && !o->second.empty()) {
            auto parsed = parse_bounded_json(o->second);
            if (!parsed) return reply.reject(invalid_args(key_, "options", "the options header is not JSON"));
            if (!parsed->too_deep.empty())
                return reply.reject(invalid_args(key_, "options", too_deep_reason()));
            options = std::move(parsed->value);
        }
        // From here on the order matters: base folder, scope check, then the content is taken. A
        // refused call never reaches the pool.
        auto base = base_dir(options, "baseDir");
        if (!base) return reply.reject(base.err());
        auto path = check(*given, *base, Access::write);
        if (!path) return reply.reject(path.err());
        // With no options given, the file is created if missing and replaced if present.
        WriteMode mode{flag(options, "append", false), flag(options, "create", true),
                       flag(options, "createNew", false)};
        // Moves the content out of the call instead of copying it. The shared buffer keeps it
        // alive until the task is done, and copying the lambda copies only the pointer.
        auto data = std::make_shared<bytes>(std::move(std::get<bytes>(call.body)));
        background(reply, [p = *path, data, mode](Reply& r) {
            auto done = write_whole_file(p, data->data(), data->size(), mode);
            if (!done) return r.reject(done.err());
            r.resolve(nullptr);
        });
    }

    void mkdir(const Invoke& call, Reply& reply) {
        auto path = path_arg(call, "path", "baseDir", Access::write);
        if (!path) return reply.reject(path.err());
        auto options = take_optional_arg(call, "options", key_);
        // An options error is not reported here because path_arg has already read the same
        // argument and rejected the call if that failed.
        bool recursive = flag(options ? options->value_or(json()) : json(), "recursive", false);
        auto done = make_folder(*path, recursive);
        if (!done) return reply.reject(done.err());
        reply.resolve(nullptr);
    }

    void remove(const Invoke& call, Reply& reply) {
        auto path = path_arg(call, "path", "baseDir", Access::write);
        if (!path) return reply.reject(path.err());
        auto options = take_optional_arg(call, "options", key_);
        bool recursive = flag(options ? options->value_or(json()) : json(), "recursive", false);
        // Without `recursive`, a folder that still holds something is refused by the system.
        auto done = remove_entry(*path, recursive);
        if (!done) return reply.reject(done.err());
        reply.resolve(nullptr);
    }

    // Builds the page's view of a file from one stat result, so all the fields describe the same
    // moment.
    static result<json> stat_of(const std::string& path) {
        auto got = status_of(path);
        if (!got) return got.take_error();
        const struct stat& st = *got;
        auto ms = [](const timespec& t) {
            // Widened to 64 bits before multiplying. 2 s and 345678901 ns give 2000 + 345 = 2345
            // ms; the rest of the nanoseconds is dropped.
            return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        };
        // `readonly` looks at the owner's write bit alone: mode 0444 gives true, 0644 false.
        // `mode` keeps the file type bits beside the permissions.
        return json{{"isFile", S_ISREG(st.st_mode)},
                    {"isDirectory", S_ISDIR(st.st_mode)},
                    {"isSymlink", false},  // the path is resolved, so this is what the link points to
                    {"size", static_cast<std::uint64_t>(st.st_size)},
                    {"mtime", ms(st.st_mtim)},
                    {"atime", ms(st.st_atim)},
                    {"birthtime", nullptr},
                    {"readonly", (st.st_mode & S_IWUSR) == 0},
                    {"fileAttributes", nullptr},
                    {"dev", static_cast<std::uint64_t>(st.st_dev)},
                    {"ino", static_cast<std::uint64_t>(st.st_ino)},
                    {"mode", static_cast<std::uint32_t>(st.st_mode)},
                    {"nlink", static_cast<std::uint64_t>(st.st_nlink)},
                    {"uid", st.st_uid},
                    {"gid", st.st_gid},
                    {"rdev", static_cast<std::uint64_t>(st.st_rdev)},
                    {"blksize", static_cast<std::int64_t>(st.st_blksize)},
                    {"blocks", static_cast<std::int64_t>(st.st_blocks)}};
    }

    static result<json> list_dir(const std::string& path) {
        auto entries = list_folder(path);
        if (!entries) return entries.take_error();
        // Starts as an array so that an empty folder answers [] and not null.
        json out = json::array();
        for (const auto& e : *entries)
            out.push_back({{"name", e.name},
                           {"isDirectory", e.is_directory},
                           {"isFile", e.is_file},
                           {"isSymlink", e.is_symlink}});
        return out;
    }

    // init fills these before the first command. paths_ is also needed later, by check(), to
    // expand paths.
    AppPaths paths_;
    std::unique_ptr<FsScope> scope_;
    // Borrowed from the host, which must keep the pool alive as long as this family.
    TaskPool* tasks_ = nullptr;
    // The command being handled. Overwritten by the next call, so background tasks must not read
    // it; the ones here capture what they need instead.
    std::string key_;
};

}  // namespace

FamilyPtr make_fs_family() { return std::make_unique<FsFamily>(); }

}  // namespace selvane
