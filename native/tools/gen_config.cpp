// Build-time generator of the compiled-in configuration.
//
//   selvane-gen-config <config folder> <out.cpp>
//
// Reads app.json, deployment.json, permissions.json and capability.json,
// resolves the window permission set into command keys and scopes, decodes
// the window icon into RGBA pixels, checks every reference, and writes one
// source file holding the resolved value as JSON text (read once by
// build_app_context). Any unknown permission, missing file or malformed value
// fails the build with a sentence naming it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

json read_json(const fs::path& p) {
    try {
        return json::parse(read_text(p));
    } catch (const json::parse_error& e) {
        throw std::runtime_error(p.string() + " is not valid JSON: " + e.what());
    }
}

struct Resolved {
    std::set<std::string> commands;
    std::vector<std::string> fs_allow;
    std::vector<std::string> http_allow, http_deny;
};

void resolve(const json& manifests, const std::string& id, Resolved& out, std::set<std::string>& seen) {
    if (!seen.insert(id).second) return;
    auto it = manifests.find(id);
    if (it == manifests.end()) throw std::runtime_error("capability names unknown permission \"" + id + "\"");
    const json& m = *it;
    for (const auto& c : m.value("commands", json::array())) {
        const std::string key = c.get<std::string>();
        if (key.rfind("plugin:", 0) != 0 || key.find('|') == std::string::npos)
            throw std::runtime_error("permission \"" + id + "\" has a malformed command key \"" + key + "\"");
        out.commands.insert(key);
    }
    for (const auto& p : m.value("fsScope", json::array())) out.fs_allow.push_back(p.get<std::string>());
    for (const auto& sub : m.value("permissions", json::array())) resolve(manifests, sub.get<std::string>(), out, seen);
}

std::string base64(const unsigned char* data, std::size_t size) {
    std::string b64(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    b64.resize(std::char_traits<char>::length(b64.c_str()));
    return b64;
}

json deployment_defaults(const json& d, const fs::path& dir) {
    json out = json::object();
    for (auto& [name, spec] : d.items()) {
        if (name.rfind("_", 0) == 0) continue;
        json s{{"env", spec.at("env")}};
        if (spec.contains("defaultFile")) {
            // A key file travels as the Base64 text of the whole file.
            const std::string text = read_text(dir / spec.at("defaultFile").get<std::string>());
            s["default"] = base64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        } else {
            s["default"] = spec.at("default");
        }
        out[name] = s;
    }
    return out;
}

// The window icon: a 32 x 32 picture, as rows of RGBA pixels (Base64).
json window_icon(const fs::path& file) {
    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (!loaded) {
        std::string why = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw std::runtime_error("the window icon " + file.string() + " cannot be read: " + why);
    }
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    const int width = gdk_pixbuf_get_width(rgba), height = gdk_pixbuf_get_height(rgba);
    if (width != 32 || height != 32 || gdk_pixbuf_get_bits_per_sample(rgba) != 8) {
        g_object_unref(rgba);
        throw std::runtime_error("the window icon " + file.string() + " must be a 32 x 32 picture");
    }
    std::vector<unsigned char> pixels;
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* data = gdk_pixbuf_read_pixels(rgba);
    for (int y = 0; y < height; ++y)
        pixels.insert(pixels.end(), data + y * stride, data + y * stride + width * 4);
    g_object_unref(rgba);
    return json{{"width", width}, {"height", height}, {"rgba", base64(pixels.data(), pixels.size())}};
}

json generate(const fs::path& dir) {
    const json app = read_json(dir / "app.json");
    const json deployment = read_json(dir / "deployment.json");
    const json manifests = read_json(dir / "permissions.json");
    const json cap = read_json(dir / "capability.json");

    json windows = json::array();
    for (const auto& w : app.at("windows")) {
        windows.push_back({{"label", w.at("label")},
                           {"url", w.at("url")},
                           {"title", w.at("title")},
                           {"width", w.at("width")},
                           {"height", w.at("height")},
                           {"minWidth", w.value("minWidth", 0)},
                           {"minHeight", w.value("minHeight", 0)},
                           {"resizable", w.value("resizable", true)},
                           {"center", w.value("center", false)},
                           {"create", w.value("create", true)}});
    }

    Resolved r;
    std::set<std::string> seen;
    for (const auto& p : cap.at("permissions")) {
        if (p.is_string()) {
            resolve(manifests, p.get<std::string>(), r, seen);
            continue;
        }
        const std::string id = p.at("identifier").get<std::string>();
        resolve(manifests, id, r, seen);
        for (const auto& a : p.value("allow", json::array())) r.http_allow.push_back(a.at("url").get<std::string>());
        for (const auto& a : p.value("deny", json::array())) r.http_deny.push_back(a.at("url").get<std::string>());
    }
    if (!cap.value("local", false)) throw std::runtime_error("the capability must be limited to local pages");

    return json{
        {"config",
         {{"identifier", app.at("identifier")},
          {"productName", app.at("productName")},
          {"version", app.at("version")},
          {"devUrl", app.at("build").at("devUrl")},
          {"windows", windows},
          {"assetScope", app.at("security").at("assetProtocol").at("scope")},
          {"windowIcon", window_icon(dir / app.at("bundle").at("windowIcon").get<std::string>())},
          {"plugins", app.at("plugins")}}},
        {"package", app.at("package")},
        {"capability",
         {{"windows", cap.at("windows")},
          {"allowed", r.commands},
          {"httpAllow", r.http_allow},
          {"httpDeny", r.http_deny},
          {"fsAllow", r.fs_allow},
          {"fsDeny", json::array()}}},
        {"deployment", deployment_defaults(deployment, dir)},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <config folder> <out.cpp>\n", argv[0]);
        return 2;
    }
    if (sodium_init() < 0) return 1;
    try {
        const std::string text = generate(argv[1]).dump(1);
        if (text.find(")selvane\"") != std::string::npos) throw std::runtime_error("configuration text holds the literal's delimiter");
        std::string src = "// Generated by selvane-gen-config from native/config. Do not edit.\n"
                          "namespace selvane::generated {\n"
                          "extern const char kConfigJson[];\n"
                          "const char kConfigJson[] = R\"selvane(" +
                          text + ")selvane\";\n}  // namespace selvane::generated\n";
        const fs::path out = argv[2];
        std::string old;
        if (std::ifstream in(out, std::ios::binary); in) old.assign(std::istreambuf_iterator<char>(in), {});
        if (old != src) {
            fs::create_directories(out.parent_path());
            std::ofstream(out, std::ios::binary | std::ios::trunc) << src;
        }
        std::printf("[config] %zu window(s), %zu command keys\n", json::parse(text)["config"]["windows"].size(),
                    json::parse(text)["capability"]["allowed"].size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[config] %s\n", e.what());
        return 1;
    }
    return 0;
}
