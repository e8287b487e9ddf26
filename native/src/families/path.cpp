// plugin:path — the app's folders and pure path arithmetic (POSIX paths).
// resolve_directory answers the folder of a number (see fs_scope.hpp for the
// numbering; 15 is the app's local data folder), optionally joined with `path`.
#include <unistd.h>

#include <filesystem>

#include "app/context.hpp"
#include "families/args.hpp"
#include "families/families.hpp"
#include "families/fs_scope.hpp"

namespace selvane {
namespace {

namespace fsys = std::filesystem;

// Works on the text alone, so the disk is not read and symlinks are not followed. "/a/b/../c/"
// first becomes "/a/c/", then loses its last slash to give "/a/c"; the size test keeps the root
// "/" whole. Empty input gives ".".
std::string normalized(const std::string& p) {
    if (p.empty()) return ".";
    std::string s = fsys::path(p).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s.empty() ? "." : s;
}

class PathFamily : public Family {
public:
    std::string name() const override { return "path"; }

    result<void> init(FamilyHost& host) override {
        paths_ = AppPaths::for_identifier(host.context.config.identifier);
        return {};
    }

    // True means the command was recognised and the reply has been answered, with a value or an
    // error; false leaves the reply untouched for an unknown command.
    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        const std::string& key = command;
        if (command == "resolve_directory") {
            reply.answer(resolve_directory(call, key));
        } else if (command == "join" || command == "resolve") {
            auto parts = string_list(call, "paths", key);
            if (!parts) return reply.reject(parts.err()), true;
            // Empty parts are skipped because appending an empty path would add a trailing slash.
            // "/a", "b", "/c" gives "/c".
            fsys::path joined;
            for (const auto& p : *parts)
                if (!p.empty()) joined /= p;  // an absolute part starts over
            // The joined text is returned without normalizing: "a" and "../b" give "a/../b". No
            // parts at all give ".".
            if (command == "join") return reply.resolve(joined.empty() ? "." : joined.string()), true;
            // An empty result counts as relative, so resolving no parts gives the working
            // directory, whose added slash normalized removes.
            if (joined.is_relative()) joined = fsys::current_path() / joined;
            reply.resolve(normalized(joined.string()));
        } else if (command == "normalize") {
            auto p = string_arg(call, "path", key);
            if (!p) return reply.reject(p.err()), true;
            reply.resolve(normalized(*p));
        } else if (command == "is_absolute") {
            auto p = string_arg(call, "path", key);
            if (!p) return reply.reject(p.err()), true;
            reply.resolve(!p->empty() && (*p)[0] == '/');
        } else if (command == "basename" || command == "dirname" || command == "extname") {
            auto p = string_arg(call, "path", key);
            if (!p) return reply.reject(p.err()), true;
            reply.answer(part_of(command, *p, call, key));
        } else {
            return false;
        }
        return true;
    }

private:
    static result<std::vector<std::string>> string_list(const Invoke& call, const char* name,
                                                        const std::string& key) {
        auto v = take_arg(call, name, key);
        if (!v) return v.take_error();
        // One element that is not a string rejects the whole list; an empty list passes.
        if (!v->is_array()) return fail(invalid_args(key, name, invalid_type(*v, "a sequence")));
        std::vector<std::string> out;
        for (const auto& p : *v) {
            if (!p.is_string()) return fail(invalid_args(key, name, invalid_type(p, "a string")));
            out.push_back(p.get<std::string>());
        }
        return out;
    }

    result<json> resolve_directory(const Invoke& call, const std::string& key) const {
        auto dir = take_arg(call, "directory", key);
        if (!dir) return dir.take_error();
        // A JSON number written with a fraction, such as 15.0, is refused too.
        if (!dir->is_number_integer())
            return fail(invalid_args(key, "directory", invalid_type(*dir, "a folder number")));
        auto base = base_directory(dir->get<int>(), paths_);
        if (!base) return base.take_error();
        auto extra = take_optional_arg(call, "path", key);
        if (!extra) return extra.take_error();
        // The outer test above was for failure, this one is for presence. An empty path is treated
        // as absent, since joining it would leave a slash after the folder.
        if (*extra && (*extra)->is_string() && !(*extra)->get<std::string>().empty())
            return json((fsys::path(*base) / (*extra)->get<std::string>()).string());
        return json(*base);
    }

    // Trailing slashes go first, so "/a/b/" has the file name "b" and the parent "/a", as "/a/b"
    // does. Error texts quote the path as it was given.
    static result<json> part_of(const std::string& command, const std::string& p, const Invoke& call,
                                const std::string& key) {
        std::string trimmed = p;
        while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
        fsys::path path(trimmed);
        if (command == "dirname") {
            // The root needs its own test because the library calls "/" the parent of "/". A bare
            // "b.txt" has no parent path and fails as well.
            if (!path.has_parent_path() || trimmed == "/")
                return fail("the path " + p + " has no parent folder");
            return json(path.parent_path().string());
        }
        std::string name = path.filename().string();
        if (name.empty() || name == "." || name == ".." || name == "/")
            return fail("the path " + p + " has no file name");
        if (command == "extname") {
            auto ext = path.extension().string();
            // The extension comes with its dot: "b.tar.gz" gives ".gz" and the answer "gz". A name
            // ending in a dot yields only ".", and ".profile" yields nothing, so both fail here.
            if (ext.size() < 2) return fail("the path " + p + " has no extension");
            return json(ext.substr(1));
        }
        auto ext = take_optional_arg(call, "ext", key);
        if (!ext) return ext.take_error();
        if (*ext && (*ext)->is_string()) {
            std::string e = (*ext)->get<std::string>();
            // "txt" and ".txt" are accepted alike.
            if (!e.empty() && e[0] != '.') e = "." + e;
            // The name must be longer than the suffix, so "a.txt" becomes "a" but a file called
            // ".txt" keeps its name. This also keeps the subtraction from wrapping.
            if (!e.empty() && name.size() > e.size() &&
                name.compare(name.size() - e.size(), e.size(), e) == 0)
                name.resize(name.size() - e.size());
        }
        return json(name);
    }

    // Filled by init, which must run before resolve_directory looks up a folder.
    AppPaths paths_;
};

}  // namespace

FamilyPtr make_path_family() { return std::make_unique<PathFamily>(); }

}  // namespace selvane
