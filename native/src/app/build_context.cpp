/*
 * Builds the program's `AppContext` from a JSON text compiled into the binary and from environment
 * overrides. Deployment settings are resolved first, because the updater configuration and the
 * allowed HTTP patterns are filled in from them. Addresses among them pass through `checked_url`,
 * which relies on `url_origin`. A missing JSON key, a value of the wrong type, an unusable address
 * or a damaged icon throws, so no half-built context is returned.
 */
#include "app/build_context.hpp"

#include <sodium.h>

#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "assets/asset_table.hpp"

namespace selvane::generated {
// Holds the sections "config", "deployment", "package" and "capability". It must end in a zero
// character, because the parser gets no length.
extern const char kConfigJson[];
}

namespace selvane {
namespace {

using nlohmann::json;

// Replaces every occurrence, searching from the front again after each replacement: "$X/$X" with
// the value "v" becomes "v/v". Text without the variable comes back unchanged.
std::string expand(std::string text, const std::string& var, const std::string& value) {
    for (std::size_t at; (at = text.find(var)) != std::string::npos;) text.replace(at, var.size(), value);
    return text;
}

// Each entry names its environment variable under "env" and its fallback under "default". An empty
// variable counts as unset. The value is returned unchecked.
std::string setting(const json& deployment, const char* name, const EnvLookup& env) {
    const json& s = deployment.at(name);
    if (auto v = env(s.at("env").get<std::string>()); v && !v->empty()) return *v;
    return s.at("default").get<std::string>();
}

// `url_origin` serves only as the test here; the result keeps its path and loses trailing slashes,
// so a value ending in "/api//" ends in "/api". The loop stops at the host at the latest, since an
// empty host was refused. `env_name` appears only in the error text.
std::string checked_url(const std::string& value, const char* env_name) {
    auto origin = url_origin(value);
    if (!origin) throw std::runtime_error(std::string("The setting ") + env_name + " is not usable: " + origin.err());
    std::string v = value;
    while (!v.empty() && v.back() == '/') v.pop_back();
    return v;
}

// Handed to the page as window.__SELVANE_RUNTIME__.services.
constexpr const char* kResearchServices[] = {
    "eutilsUrl",  "pubmedUrl",       "crossrefUrl",     "geminiUrl",           "geminiConsoleUrl",
    "youtubeUrl", "youtubeShortUrl", "youtubeEmbedUrl", "anthropicConsoleUrl", "openEvidenceUrl", "faviconUrl",
};

}  // namespace

// The scheme must be in lower case. The rest of the address after the host and port is neither
// checked nor returned.
result<std::string> url_origin(const std::string& url) {
    std::string scheme;
    if (url.rfind("https://", 0) == 0)
        scheme = "https";
    else if (url.rfind("http://", 0) == 0)
        scheme = "http";
    else
        return fail("\"" + url + "\" is not an http or https address.");
    // The 3 skips "://", so for http the host starts at index 7.
    const std::size_t start = scheme.size() + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An "@" would put user information before the real host, and browsers read a backslash as a
    // slash, which would make them see a different host than this code does.
    if (authority.empty() || authority.find('@') != std::string::npos ||
        authority.find_first_of(" \t\r\n\\") != std::string::npos)
        return fail("\"" + url + "\" has no usable host.");
    return scheme + "://" + authority;
}

AppContext build_app_context(const EnvLookup& env) {
    const json all = json::parse(generated::kConfigJson);
    const json& cfg = all.at("config");
    const json& dep = all.at("deployment");

    AppContext ctx;
    DeploymentSettings& d = ctx.deployment;
    d.cloud_url = checked_url(setting(dep, "cloudUrl", env), "SELVANE_CLOUD_URL");
    d.anon_key = setting(dep, "cloudAnonKey", env);
    d.update_endpoint = checked_url(setting(dep, "updateUrl", env), "SELVANE_UPDATE_URL");
    d.update_pubkey = setting(dep, "updatePubkey", env);
    d.site_url = checked_url(setting(dep, "siteUrl", env), "SELVANE_SITE_URL");
    d.anthropic_base_url = checked_url(setting(dep, "anthropicBaseUrl", env), "SELVANE_ANTHROPIC_BASE_URL");
    // Each listed name needs an entry in the deployment section, otherwise `at` throws at start.
    for (const char* name : kResearchServices) {
        const std::string env_name = dep.at(name).at("env").get<std::string>();
        d.research_services[name] = checked_url(setting(dep, name, env), env_name.c_str());
    }

    ApplicationConfig& c = ctx.config;
    c.identifier = cfg.at("identifier");
    c.product_name = cfg.at("productName");
    c.version = cfg.at("version");
    c.dev_url = cfg.at("devUrl");
    for (const auto& w : cfg.at("windows")) {
        WindowConfig wc;
        wc.spec.label = w.at("label");
        wc.spec.url = w.at("url");
        wc.spec.title = w.at("title");
        wc.spec.width = w.at("width");
        wc.spec.height = w.at("height");
        wc.spec.min_width = w.at("minWidth");
        wc.spec.min_height = w.at("minHeight");
        wc.spec.resizable = w.at("resizable");
        wc.spec.center = w.at("center");
        wc.create_at_start = w.at("create");
        c.windows.push_back(wc);
    }
    c.asset_scope = cfg.at("assetScope").get<std::vector<std::string>>();
    c.plugins = cfg.at("plugins");
    // The update feed and its key are deployment settings.
    auto& updater = c.plugins["updater"];
    // Indexing also turns a missing "updater" section into an object, which `value` on the next
    // statement requires. Missing endpoints are null and the loop runs zero times.
    for (auto& e : updater["endpoints"]) e = expand(e.get<std::string>(), "$UPDATE_URL", d.update_endpoint);
    updater["pubkey"] = expand(updater.value("pubkey", ""), "$UPDATE_PUBKEY", d.update_pubkey);

    const json& pkg = all.at("package");
    // The version comes from the application config, not from the package section.
    ctx.package = PackageInfo{pkg.at("name"), c.version, pkg.at("authors"), pkg.at("packageName"),
                              pkg.at("description")};

    const json& cap = all.at("capability");
    // Dereferenced without a test because `checked_url` has already accepted this address. Only
    // the origin goes into the patterns, so a path in the cloud address is left out.
    const std::string cloud_origin = *url_origin(d.cloud_url);
    ctx.capability.windows = cap.at("windows").get<std::vector<std::string>>();
    ctx.capability.allowed = cap.at("allowed").get<std::set<std::string>>();
    for (const auto& u : cap.at("httpAllow")) ctx.capability.http_allow.push_back(expand(u, "$CLOUD_URL", cloud_origin));
    ctx.capability.fs_allow = cap.at("fsAllow").get<std::vector<std::string>>();
    ctx.capability.fs_deny = cap.at("fsDeny").get<std::vector<std::string>>();

    const json& icon = cfg.at("windowIcon");
    ctx.icon.width = icon.at("width");
    ctx.icon.height = icon.at("height");
    const std::string rgba = icon.at("rgba");
    // Base64 text is longer than its data, so its length is a sufficient buffer size; the vector
    // is cut to the decoded size afterwards.
    ctx.icon.rgba.resize(rgba.size());
    std::size_t size = 0;
    // `sodium_init` returns 1 when it has already run, so only a negative value is a failure.
    // Without an end pointer the decoder also rejects trailing characters. The size must be 4
    // bytes per pixel: a 2 by 2 icon has 24 Base64 characters and 16 bytes. The casts come before
    // the multiplication so that it is not done in `int`.
    if (sodium_init() < 0 ||
        sodium_base642bin(ctx.icon.rgba.data(), ctx.icon.rgba.size(), rgba.data(), rgba.size(), nullptr,
                          &size, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        size != static_cast<std::size_t>(ctx.icon.width) * static_cast<std::size_t>(ctx.icon.height) * 4)
        throw std::runtime_error("The compiled-in window icon is damaged.");
    ctx.icon.rgba.resize(size);

    // The context only points to the table and does not own it.
    ctx.assets = &embedded_assets();
    return ctx;
}

AppContext build_app_context() {
    return build_app_context([](const std::string& name) -> std::optional<std::string> {
        // Unset gives no value, while a variable set to nothing gives an empty string, which
        // `setting` treats alike. The copy keeps the result independent of later changes to the
        // environment.
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    });
}

}  // namespace selvane
