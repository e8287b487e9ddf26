// plugin:shell|open {path}: opens a link or a file with the system handler (GIO).
#include <gio/gio.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "app/context.hpp"
#include "families/families.hpp"
#include "families/shell_open.hpp"

namespace selvane {
namespace {

// Content types that run something when "opened".
bool is_program_type(const std::string& real) {
    // Creating the GFile touches no disk; the query after it does the reading. With no special
    // flags the query follows symbolic links.
    GFile* file = g_file_new_for_path(real.c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                        nullptr, nullptr);
    bool program = false;
    if (info) {
        const char* type = g_file_info_get_content_type(info);
        static const char* programs[] = {"application/x-executable",        "application/x-sharedlib",
                                         "application/x-desktop",           "application/x-shellscript",
                                         "application/x-ms-dos-executable", "application/x-msdownload"};
        // g_content_type_is_a also accepts subtypes, so a type derived from a listed one counts
        // too. The string in `type` belongs to `info`, which is why the loop runs before the
        // unref; a file with no known type matches nothing.
        for (const char* p : programs) program = program || (type && g_content_type_is_a(type, p));
        g_object_unref(info);
    }
    g_object_unref(file);
    return program;
}

// `uri` is what the handler receives, `shown` is what the error reply quotes. For a file they
// differ: the URI is built from the resolved path, the reply repeats the path as the caller wrote
// it.
result<void> launch(const std::string& uri, const std::string& shown) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    // The message is owned by the GError, so it is copied before the error is freed.
    std::string detail = error ? error->message : "no handler";
    if (error) g_error_free(error);
    // The target itself stays out of the log: links may carry tokens.
    std::fprintf(stderr, "[shell] the system handler failed: %s\n", detail.c_str());
    return fail("The system could not open " + shown + ": " + detail + ".");
}

// init has to succeed before handle is called, because open dereferences pattern_, which stays
// empty until init fills it.
class ShellFamily : public Family {
public:
    std::string name() const override { return "shell"; }

    result<void> init(FamilyHost& host) override {
        // The built-in pattern applies unless the configuration has a string at shell.open.
        // Another type there, such as {"open": true}, keeps the built-in one.
        std::string pattern = kShellOpenPattern;
        const auto& cfg = host.context.config.plugins;
        if (cfg.contains("shell") && cfg["shell"].is_object() && cfg["shell"].contains("open") &&
            cfg["shell"]["open"].is_string())
            pattern = cfg["shell"]["open"].get<std::string>();
        try {
            // The OpenPattern constructor compiles the expression and throws on a bad one; the
            // catch turns that into a failed start with a readable text.
            pattern_.emplace(pattern);
        } catch (const std::regex_error&) {
            return fail("the shell open pattern is not a valid regular expression");
        }
        paths_ = AppPaths::for_identifier(host.context.config.identifier);
        return {};
    }

    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        // Returning false leaves the reply unused, so the command can still be answered elsewhere.
        // Past this line each path answers exactly once and returns true; the comma expressions
        // send the rejection first and then yield true.
        if (command != "open") return false;
        auto path = take_arg(call, "path", "open");
        if (!path) return reply.reject(path.err()), true;
        if (!path->is_string())
            return reply.reject(invalid_args("open", "path", invalid_type(*path, "a string"))), true;
        auto with = take_optional_arg(call, "with", "open");
        if (with && *with) return reply.reject("Opening with a chosen program is not allowed."), true;
        reply.answer(open(path->get<std::string>()));
        return true;
    }

private:
    result<json> open(const std::string& target) {
        auto checked = pattern_->check(target);
        if (!checked) return checked.take_error();
        switch (checked->kind) {
            case OpenKind::WebUrl:
            case OpenKind::MailOrTel:
                if (auto r = launch(target, target); !r) return r.take_error();
                return json(nullptr);
            case OpenKind::WindowsPath:
                return fail("Windows paths can't be opened on this system: " + target);
            case OpenKind::File: {
                // From here on the resolved path is used for the type test and the URI, so the
                // file that was checked is the one handed over, not whatever a link in `target`
                // names later.
                auto real = check_open_file(paths_, target);
                if (!real) return real.take_error();
                // A second test after the permission bits in check_open_file: a shell script with
                // mode 0644 passes there and is caught here by its content type.
                if (is_program_type(*real)) return fail("Programs and launchers are never opened: " + target);
                std::unique_ptr<char, decltype(&g_free)> uri(
                    g_filename_to_uri(real->c_str(), nullptr, nullptr), &g_free);
                if (!uri) return fail("There is no file at " + target + ".");
                if (auto r = launch(uri.get(), target); !r) return r.take_error();
                return json(nullptr);
            }
        }
        return json(nullptr);
    }

    // Optional because the pattern is known only once init has read the configuration.
    std::optional<OpenPattern> pattern_;
    AppPaths paths_;
};

}  // namespace

FamilyPtr make_shell_family() { return std::make_unique<ShellFamily>(); }

}  // namespace selvane
