// selvane-bridge-host: the command bridge, every family and the application
// command call_claude without a window, for the web app's tests. One JSON
// object per line in each direction.
//
// Requests (stdin):
//   {"id": <any>, "cmd": "plugin:sql|select", "args": {...}}
//   {"id": <any>, "cmd": "plugin:fs|write_file", "bytes": "<base64>",
//    "headers": {"path": "<URI-encoded>", "options": "{\"baseDir\":15}"}}
//   optional "label" (the calling window, default "main") and "origin"
//   (the calling frame, default the app's own origin).
// Host-only requests, which the desktop app has no counterpart of:
//   {"id", "host": "queue_dialog", "answer": <json>}  the next dialog's answer:
//       a button label for a message box; a path, a list of paths or null
//       (cancelled) for an open/save dialog. An empty queue answers OK / cancel.
//   {"id", "host": "dialogs"}      every dialog shown so far
//   {"id", "host": "windows"}      the open windows
//   {"id", "host": "pick_path", "path": "/abs"}   as if the user chose it in a dialog
// Answers (stdout), exactly one per request:
//   {"id", "ok": true, "value": <json>} | {"id", "ok": true, "bytes": "<base64>"}
//   {"id", "ok": false, "error": "<text>"}
// Pushes (events, channel messages): {"push": <message>, "label": "<window>"}
// The first line is {"ready": true} once every family is initialised. The
// host ends at the end of its input, after answering what it has started.
// Folders come from HOME / XDG_* of the environment (the caller gives a temporary home).
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "app/paths.hpp"
#include "app/startup.hpp"
#include "bridge/router.hpp"
#include "families/fs_scope.hpp"
#include "families/picked_paths.hpp"
#include "host/base64.hpp"
#include "host/headless_runtime.hpp"
#include "host/host_context.hpp"

using namespace selvane;

namespace {

class LineWriter {
public:
    void write(const json& message) {
        std::string line = message.dump(-1, ' ', false, json::error_handler_t::replace);
        line += '\n';
        std::lock_guard lk(mu_);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }

private:
    std::mutex mu_;
};

json host_request(const json& req, host::HeadlessRuntime& runtime) {
    const std::string what = req.value("host", "");
    if (what == "queue_dialog") {
        runtime.queue_dialog_answer(req.contains("answer") ? req["answer"] : json());
        return nullptr;
    }
    if (what == "dialogs") return runtime.dialog_log();
    if (what == "windows") return runtime.windows_json();
    if (what == "pick_path") {
        const std::string path = req.value("path", "");
        picked_paths::add(path);
        if (auto real = resolve_real_path(path)) picked_paths::add(*real);
        return nullptr;
    }
    throw std::runtime_error("unknown host request " + what);
}

void handle_line(const std::string& line, Router& router, host::HeadlessRuntime& runtime, LineWriter& out) {
    // Bounded like the window's decoder, so the host refuses the same deep arguments.
    auto bounded = parse_bounded_json(line, {"args"});
    json req = bounded ? std::move(bounded->value) : json();
    if (!req.is_object()) {
        out.write({{"id", nullptr}, {"ok", false}, {"error", "the request is not a JSON object"}});
        return;
    }
    json id = req.contains("id") ? req["id"] : json();
    if (req.contains("host")) {
        try {
            out.write({{"id", id}, {"ok", true}, {"value", host_request(req, runtime)}});
        } catch (const std::exception& e) {
            out.write({{"id", id}, {"ok", false}, {"error", e.what()}});
        }
        return;
    }
    if (!req.contains("cmd") || !req["cmd"].is_string()) {
        out.write({{"id", id}, {"ok", false}, {"error", "the request names no command"}});
        return;
    }
    Invoke call;
    call.command = req["cmd"].get<std::string>();
    if (req.contains("bytes")) {
        auto data =
            req["bytes"].is_string() ? host::base64_decode(req["bytes"].get<std::string>()) : std::nullopt;
        if (!data) {
            out.write({{"id", id}, {"ok", false}, {"error", "the request's bytes are not Base64"}});
            return;
        }
        call.body = std::move(*data);
    } else {
        call.body = req.contains("args") ? std::move(req["args"]) : json::object();
        call.too_deep = std::move(bounded->too_deep);
    }
    if (auto h = req.find("headers"); h != req.end() && h->is_object()) {
        for (auto& [name, value] : h->items()) {
            std::string lower = name;
            for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            call.headers[lower] = value.is_string() ? value.get<std::string>() : value.dump();
        }
    }
    call.caller.window_label = req.value("label", "main");
    call.caller.origin = req.value("origin", kAppOrigin);

    Reply reply(
        [&out, id](Answer a) {
            if (!a.ok) return out.write({{"id", id}, {"ok", false}, {"error", a.error}});
            if (auto* b = std::get_if<bytes>(&a.value))
                return out.write(
                    {{"id", id}, {"ok", true}, {"bytes", host::base64_encode(b->data(), b->size())}});
            out.write({{"id", id}, {"ok", true}, {"value", std::get<json>(a.value)}});
        },
        call.command);
    try {
        router.dispatch(std::move(call), std::move(reply));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[host] %s failed: %s\n", req["cmd"].get<std::string>().c_str(), e.what());
    }
}

}  // namespace

int main() {
    // Unsynchronised, std::cin reads in blocks instead of one getc per character.
    std::ios::sync_with_stdio(false);
    LineWriter out;
    host::HeadlessRuntime runtime([&out](const json& m) { out.write(m); });
    TaskPool tasks(4);
    AppContext context;
    try {
        context = host::make_host_context();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[host] %s\n", e.what());
        return 101;
    }
    // The desktop app has its local data folder (folder 15) from the start, as
    // its web view keeps its data there: commands relative to it work at once.
    const std::string local_data = AppPaths::for_identifier(context.config.identifier).local_data_dir;
    if (std::error_code ec; !std::filesystem::create_directories(local_data, ec) && ec)
        std::fprintf(stderr, "[host] the app's local data folder %s could not be made: %s\n",
                     local_data.c_str(), ec.message().c_str());
    {
        Router router(context, runtime, tasks);
        // The families, their order and the application commands of the desktop app.
        register_core_families(router);
        register_app_families(router);
        register_app_commands(router);  // call_claude, as in the desktop app
        WindowSpec main_window = context.config.windows.front().spec;
        (void)runtime.create_window(main_window);
        if (auto ready = router.init_families(); !ready) {
            std::fprintf(stderr, "[host] %s\n", ready.err().c_str());
            return 101;
        }
        out.write({{"ready", true}});

        std::thread reader([&] {
            std::string line;
            while (std::getline(std::cin, line)) {
                if (line.empty()) continue;
                runtime.dispatch([&, line] { handle_line(line, router, runtime, out); });
            }
            runtime.dispatch([&] { runtime.quit(); });
        });
        runtime.run();
        reader.join();
    }  // the families finish their queued work here, answering it
    return 0;
}
