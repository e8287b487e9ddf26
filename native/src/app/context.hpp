// The compiled-in configuration of the program, built once per start on the
// configuration thread and then only read (safe to read from any thread).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/window_runtime.hpp"

namespace selvane {

class AssetTable;

// The private origin the app's own pages are served from. Distinct from the
// deep-link scheme "selvane".
inline constexpr const char* kAppScheme = "selvane-app";
inline constexpr const char* kAppOrigin = "selvane-app://localhost";
// The local-file URL scheme through which the page shows stored files.
inline constexpr const char* kFileScheme = "selvane-file";

struct WindowConfig {
    WindowSpec spec;
    bool create_at_start = true;
};

struct ApplicationConfig {
    std::string identifier;    // "com.selvane.app"
    std::string product_name;  // "Selvane"
    std::string version;       // "1.0.52"
    std::string dev_url;       // the web dev server, used with --dev
    std::vector<WindowConfig> windows;
    std::vector<std::string> asset_scope;  // local-file URL patterns ("$APPLOCALDATA/**", ...)
    nlohmann::json plugins = nlohmann::json::object();  // family name -> its configuration
};

struct PackageInfo {
    std::string name, version, authors, package_name, description;
};

struct WindowIcon {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

struct WindowCapability {
    std::vector<std::string> windows;    // label patterns ("main", "yt_*")
    std::set<std::string> allowed;       // "plugin:<family>|<command>" keys
    std::vector<std::string> http_allow;  // URL patterns ("https://<host>/*")
    std::vector<std::string> fs_allow;    // path patterns ("$HOME/**", ...)
    std::vector<std::string> fs_deny;
};

// Deployment settings: build defaults, overridable from the environment.
struct DeploymentSettings {
    std::string cloud_url;          // SELVANE_CLOUD_URL
    std::string anon_key;           // SELVANE_CLOUD_ANON_KEY (the cloud's public key; empty: none given)
    std::string update_endpoint;    // SELVANE_UPDATE_URL (ends in /updates/latest.json)
    std::string update_pubkey;      // SELVANE_UPDATE_PUBKEY (Base64 of the minisign .pub file)
    std::string site_url;           // SELVANE_SITE_URL
    std::string anthropic_base_url; // SELVANE_ANTHROPIC_BASE_URL
    // The research services the page calls itself (E-utilities, Crossref, ...), by the page's setting name.
    std::map<std::string, std::string> research_services;
};

struct AppContext {
    ApplicationConfig config;
    PackageInfo package;
    WindowIcon icon;
    const AssetTable* assets = nullptr;
    WindowCapability capability;
    DeploymentSettings deployment;
};

}  // namespace selvane
