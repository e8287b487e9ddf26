// The Content-Security-Policy of the app's pages (pure; no GTK). Scripts
// come only from the app's own files; pictures and media from the app, the
// page's own object and data addresses, the local-file scheme and the cloud;
// the page talks only to the app, the cloud and the research services the
// deployment names. Shared rich text can therefore never make the page run
// a script of its own or fetch from an address of the sender's choosing.
#pragma once

#include <string>
#include <vector>

namespace selvane::shell {

struct ContentPolicyOrigins {
    std::string cloud;                  // "https://project.example" (empty: none)
    std::vector<std::string> services;  // origins the page fetches itself (literature, keys)
    std::vector<std::string> pictures;  // further picture origins of the deployment (link icons)
    std::string file_scheme;            // "selvane-file"
};

// The web-socket form of an http(s) origin ("wss://…" for "https://…").
inline std::string socket_origin(const std::string& origin) {
    if (origin.rfind("https://", 0) == 0) return "wss://" + origin.substr(8);
    if (origin.rfind("http://", 0) == 0) return "ws://" + origin.substr(7);
    return {};
}

inline std::string content_security_policy(const ContentPolicyOrigins& o) {
    auto join = [](std::string head, const std::vector<std::string>& extra) {
        for (const auto& e : extra)
            if (!e.empty() && head.find(" " + e) == std::string::npos) head += " " + e;
        return head;
    };
    const std::string local = "'self' blob: data: " + o.file_scheme + ":";
    std::vector<std::string> cloud = {o.cloud};
    std::vector<std::string> connect = {o.cloud, socket_origin(o.cloud)};
    connect.insert(connect.end(), o.services.begin(), o.services.end());
    std::vector<std::string> pictures = {o.cloud};
    pictures.insert(pictures.end(), o.pictures.begin(), o.pictures.end());
    return "default-src 'self'; "
           "script-src 'self'; "
           "style-src 'self' 'unsafe-inline'; "
           "img-src " + join(local, pictures) + "; "
           "media-src " + join(local, cloud) + "; "
           "connect-src " + join(local, connect) + "; "
           "font-src 'self' data:; "
           "worker-src 'self' blob:; "
           "frame-src 'self' blob: data:; "
           "object-src 'none'; base-uri 'self'; form-action 'none'";
}

}  // namespace selvane::shell
