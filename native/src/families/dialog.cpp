// plugin:dialog|open, save, message: native dialogs through the window
// runtime. Every path the user picks is recorded for this run (picked_paths),
// so that the file-system and shell families may reach it wherever it lies.
// A confirmation may name its buttons ({"ok": "Delete", "cancel": "Cancel"});
// it answers the pressed button's label, Cancel for Escape or a closed box.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "bridge/window_runtime.hpp"
#include "families/families.hpp"
#include "families/picked_paths.hpp"

namespace selvane {

// Reduces a suggestion to a bare file name and never returns an empty one: "../a/.env" gives
// "env", and "..." gives "download".
std::string safe_save_name(const std::string& suggested) {
    std::string base = suggested;
    // Cuts at either kind of slash, so "C:\docs\a.txt" becomes "a.txt" as well.
    if (auto cut = base.find_last_of("/\\"); cut != std::string::npos) base.erase(0, cut + 1);
    std::string out;
    // Read as unsigned so that the bytes of UTF-8 characters, 0x80 and up, are kept; as negative
    // values they would fail the first test. Control characters go before the leading dots are
    // stripped, otherwise one in front of a dot would shield it.
    for (unsigned char c : base)
        if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
    // A leading "~" or "." (a home folder, a hidden file, "." or "..") never survives.
    const auto start = out.find_first_not_of(" .~");
    out = start == std::string::npos ? "" : out.substr(start);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // Counted in bytes, not characters.
    constexpr std::size_t kMaxName = 200;
    if (out.size() > kMaxName) {
        // out[cut] is the first byte to be dropped. If it continues a UTF-8 character, the cut
        // moves back to where that character starts: with a two-byte letter at bytes 199 and 200,
        // the cut goes from 200 to 199 and the letter is left out whole.
        std::size_t cut = kMaxName;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        out.resize(cut);
    }
    return out.empty() ? "download" : out;
}

// Keeps the folder only for an absolute path: "/home/a/x.pdf" stays as it is, "docs/x.pdf" becomes
// "x.pdf". A path ending in a slash gets the fallback name, so "/home/a/" gives
// "/home/a/download". An empty path stays empty.
std::string safe_save_default(const std::string& default_path) {
    if (default_path.empty()) return default_path;
    const std::string name = safe_save_name(default_path);
    const auto cut = default_path.find_last_of('/');
    if (default_path.front() != '/' || cut == std::string::npos) return name;
    // An absolute folder chosen by the page stays, unless it climbs with "..".
    const std::string folder = default_path.substr(0, cut);
    // Compares whole segments, so a folder named "..a" is allowed, while "/a/../b/x.pdf" gives up
    // its folder and leaves "x.pdf".
    for (std::size_t at = 0; at <= folder.size();) {
        const auto next = folder.find('/', at);
        const std::string segment = folder.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (segment == "..") return name;
        if (next == std::string::npos) break;
        at = next + 1;
    }
    // For "/x.pdf" the folder is empty and the slash added here restores the path.
    return (folder.empty() ? "" : folder) + "/" + name;
}

namespace {

result<FileDialogSpec> parse_file_options(const Invoke& call, const char* command, bool save) {
    FileDialogSpec spec;
    spec.save = save;
    spec.window_label = call.caller.window_label;
    auto opt = take_optional_arg(call, "options", command);
    if (!opt) return opt.take_error();
    if (!*opt) return spec;
    const json& o = **opt;
    if (!o.is_object()) return fail(invalid_args(command, "options", invalid_type(o, "a map")));
    // A missing or null option leaves the default in place; only a value of another type is
    // refused. `text` below follows the same rule.
    auto flag = [&](const char* key, bool& out) -> result<void> {
        auto it = o.find(key);
        if (it == o.end() || it->is_null()) return {};
        if (!it->is_boolean())
            return fail(invalid_args(command, "options", std::string("`") + key + "` must be true or false"));
        out = it->get<bool>();
        return {};
    };
    auto text = [&](const char* key, std::string& out) -> result<void> {
        auto it = o.find(key);
        if (it == o.end() || it->is_null()) return {};
        if (!it->is_string())
            return fail(invalid_args(command, "options", std::string("`") + key + "` must be a text"));
        out = it->get<std::string>();
        return {};
    };
    // All four readers run before the loop looks at the first result; the first failure in this
    // order is the one reported. For a save dialog `multiple` and `directory` are not read at all,
    // so even a wrong type there is ignored.
    for (auto r : {save ? result<void>{} : flag("multiple", spec.multiple),
                   save ? result<void>{} : flag("directory", spec.directory), text("title", spec.title),
                   text("defaultPath", spec.default_path)})
        if (!r) return r.take_error();
    // A suggested name chooses the name only, never the folder.
    if (save) spec.default_path = safe_save_default(spec.default_path);
    if (auto f = o.find("filters"); f != o.end() && !f->is_null()) {
        const std::string bad = "each filter needs a `name` and a list of `extensions`";
        if (!f->is_array()) return fail(invalid_args(command, "options", bad));
        for (const auto& filter : *f) {
            // contains() must come before each [], which is undefined for a missing key on a const
            // json.
            if (!filter.is_object() || !filter.contains("name") || !filter["name"].is_string() ||
                !filter.contains("extensions") || !filter["extensions"].is_array())
                return fail(invalid_args(command, "options", bad));
            FileFilter ff;
            ff.name = filter["name"].get<std::string>();
            for (const auto& ext : filter["extensions"]) {
                if (!ext.is_string() || ext.get<std::string>().empty() ||
                    ext.get<std::string>().find('/') != std::string::npos)
                    return fail(invalid_args(command, "options",
                                             "an extension must be a plain text such as \"pdf\""));
                ff.extensions.push_back(ext.get<std::string>());
            }
            spec.filters.push_back(std::move(ff));
        }
    }
    return spec;
}

// A button label the page names: a short line of printable text.
result<std::string> button_label(const json& v, const char* which) {
    // A limit in bytes, so a label with accented letters reaches it with fewer than 40 characters.
    constexpr std::size_t kMaxLabel = 40;
    const std::string bad = std::string("`") + which + "` must be a short text of one line, such as \"Delete\"";
    if (!v.is_string()) return fail(invalid_args("message", "buttons", bad));
    const std::string label = v.get<std::string>();
    // Finds the first character that is not a space; an empty label and one made of spaces alone
    // are both refused. Spaces around other text are kept, since the label is also the answer the
    // page compares with.
    const auto start = label.find_first_not_of(' ');
    if (start == std::string::npos || label.size() > kMaxLabel) return fail(invalid_args("message", "buttons", bad));
    for (unsigned char c : label)
        if (c < 0x20 || c == 0x7f) return fail(invalid_args("message", "buttons", bad));
    return label;
}

// "Ok", "OkCancel", or {"ok": label, "cancel": label}: a confirmation whose
// buttons name the action ("Delete" / "Cancel"). The answer is the pressed
// button's label, so the two must differ.
result<void> parse_buttons(const json& b, MessageBoxSpec& spec) {
    if (b.is_string() && (b == "Ok" || b == "OkCancel")) {
        spec.buttons = b.get<std::string>();
        spec.ok_label = kDialogOkLabel;
        spec.cancel_label = spec.buttons == "OkCancel" ? kDialogCancelLabel : "";
        return {};
    }
    // The size tests refuse unknown members: {"ok":"Delete"} and {"ok":"Delete","cancel":"Keep"}
    // pass, {"ok":"Delete","help":"?"} does not.
    if (!b.is_object() || !b.contains("ok") || b.size() > 2 || (b.size() == 2 && !b.contains("cancel")))
        return fail(invalid_args("message", "buttons",
                                 "expected \"Ok\", \"OkCancel\" or {\"ok\": label, \"cancel\": label}"));
    auto ok = button_label(b["ok"], "ok");
    if (!ok) return ok.take_error();
    std::string cancel = kDialogCancelLabel;
    // A null `cancel` counts as not given and keeps the default label.
    if (auto c = b.find("cancel"); c != b.end() && !c->is_null()) {
        auto given = button_label(*c, "cancel");
        if (!given) return given.take_error();
        cancel = std::move(*given);
    }
    // Compared after the default is filled in, so an `ok` label equal to kDialogCancelLabel is
    // refused even when `cancel` is absent.
    if (*ok == cancel)
        return fail(invalid_args("message", "buttons", "the `ok` and `cancel` labels must differ"));
    // The spec is written only once both labels have passed, so a refusal leaves it unchanged.
    spec.buttons = "OkCancelCustom";
    spec.ok_label = std::move(*ok);
    spec.cancel_label = std::move(cancel);
    return {};
}

// Records the path as picked and also with its links resolved, so that it is found in either form.
// weakly_canonical accepts a path whose last part does not exist yet, as with a new file to save;
// if resolving fails, only the first form is kept.
void record_picked(const std::string& path) {
    picked_paths::add(path);
    std::error_code ec;
    auto real = std::filesystem::weakly_canonical(path, ec);
    if (!ec) picked_paths::add(real.string());
}

class DialogFamily : public Family {
public:
    std::string name() const override { return "dialog"; }
    result<void> init(FamilyHost& host) override {
        windows_ = &host.windows;
        return {};
    }

    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        if (command == "open" || command == "save") {
            auto spec = parse_file_options(call, command.c_str(), command == "save");
            if (!spec) return reply.reject(spec.err()), true;
            // The answer comes later from a callback, and std::function needs callbacks that can
            // be copied, so the Reply moves into a shared pointer. `reply` must not be used after
            // this line, which is why every refusal comes before it.
            auto shared = std::make_shared<Reply>(std::move(reply));
            // Worked out before `spec` is moved into the task below.
            const bool many = spec->multiple && !spec->save;
            windows_->dispatch([w = windows_, spec = std::move(*spec), shared, many] {
                w->file_dialog(spec, [shared, many](std::optional<std::vector<std::string>> paths) {
                    // A closed dialog answers null, whether it reports no list or an empty one.
                    if (!paths || paths->empty()) return shared->resolve(nullptr);
                    // Recorded before the answer goes out, so the page can use a path as soon as
                    // it learns of it.
                    for (const auto& p : *paths) record_picked(p);
                    // With `multiple` the answer is a list even for a single file; otherwise it is
                    // one text.
                    if (many) return shared->resolve(*paths);
                    shared->resolve(paths->front());
                });
            });
            return true;
        }
        if (command == "message") {
            auto message = take_arg(call, "message", "message");
            if (!message) return reply.reject(message.err()), true;
            if (!message->is_string())
                return reply.reject(invalid_args("message", "message", invalid_type(*message, "a string"))),
                       true;
            MessageBoxSpec spec;
            spec.message = message->get<std::string>();
            spec.window_label = call.caller.window_label;
            spec.kind = "info";
            spec.buttons = "Ok";
            // The optional fields are read from the body below; one cut for its depth is refused.
            for (const char* field : {"title", "kind", "buttons"})
                if (auto cut = take_optional_arg(call, field, "message"); !cut)
                    return reply.reject(cut.err()), true;
            const json& a = call.args();
            // A title that is not a text is ignored, while a wrong `kind` or `buttons` is refused
            // below.
            if (auto t = a.find("title"); t != a.end() && t->is_string()) spec.title = t->get<std::string>();
            if (auto k = a.find("kind"); k != a.end() && !k->is_null()) {
                // A kind that is not a text becomes "" and so fails the check below. Case is
                // ignored: "Warning" is taken as "warning".
                std::string kind = k->is_string() ? k->get<std::string>() : "";
                std::transform(kind.begin(), kind.end(), kind.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                if (kind != "info" && kind != "warning" && kind != "error")
                    return reply.reject(invalid_args("message", "kind",
                                                     "expected \"info\", \"warning\" or \"error\"")),
                           true;
                spec.kind = kind;
            }
            if (auto b = a.find("buttons"); b != a.end() && !b->is_null())
                if (auto r = parse_buttons(*b, spec); !r) return reply.reject(r.err()), true;
            // As with the file dialogs, the Reply moves only after the last possible refusal.
            auto shared = std::make_shared<Reply>(std::move(reply));
            windows_->dispatch([w = windows_, spec = std::move(spec), shared] {
                w->message_box(spec, [shared](std::string label) { shared->resolve(std::move(label)); });
            });
            return true;
        }
        return false;
    }

private:
    // Borrowed from the host in init and not owned. Dispatched tasks carry a copy of this pointer,
    // so the runtime has to outlive them.
    WindowRuntime* windows_ = nullptr;
};

}  // namespace

FamilyPtr make_dialog_family() { return std::make_unique<DialogFamily>(); }

}  // namespace selvane
