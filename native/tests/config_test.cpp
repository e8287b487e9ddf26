// The compiled-in configuration and window permission set, as built from
// native/config and the deployment settings of the environment.
#include <gtest/gtest.h>

#include <sodium.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/build_context.hpp"
#include "families/shell_open.hpp"

using namespace selvane;

namespace {

// Builds the context against a made-up environment. The lookup function it passes answers from the
// map alone, so a test names each setting it depends on. A name that is not in the map comes back
// as nullopt, which is a different answer from a variable set to an empty text. The map is
// captured by value, so the function stays valid even if it outlives this call.
AppContext with_env(std::map<std::string, std::string> vars) {
    return build_app_context([vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    });
}

}  // namespace

TEST(Config, IdentityWindowAndScopes) {
    const AppContext ctx = with_env({});
    const ApplicationConfig& c = ctx.config;
    EXPECT_EQ(c.identifier, "com.selvane.app");
    EXPECT_EQ(c.product_name, "Selvane");
    EXPECT_EQ(c.version, "1.0.52");
    EXPECT_EQ(ctx.package.name, "Selvane");
    EXPECT_EQ(ctx.package.package_name, "selvane");
    // `rfind` with position 0 can match only at the very start, so this is a starts-with check;
    // the rest of the description may change freely.
    EXPECT_EQ(ctx.package.description.rfind("Selvane - ", 0), 0u);

    // This has to stop the test on failure, because the next lines index `windows[0]`.
    ASSERT_EQ(c.windows.size(), 1u);
    const WindowSpec& w = c.windows[0].spec;
    EXPECT_TRUE(c.windows[0].create_at_start);
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Selvane");
    // The pairs compare width and height in one step, so swapped values fail as well.
    EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1400, 900));
    EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(1024, 700));

    // The vectors are compared element by element, so the order of the patterns counts as well as
    // their text.
    const std::vector<std::string> scope = {
        "$APPLOCALDATA/**", "$APPDATA/**", "$APPCONFIG/**",
        "$HOME/Library/Application Support/com.selvane.app/**",
        "$HOME/Library/Application Support/com.selvane.dev/**",
        "$HOME/Library/Application Support/com.tarnwick.app/**",
        "$HOME/Library/Application Support/com.tarnwick.dev/**",
        "$HOME/Desktop/**", "$HOME/Downloads/**", "$HOME/Documents/**"};
    EXPECT_EQ(c.asset_scope, scope);
    EXPECT_EQ(c.plugins.at("deep-link").at("schemes"), nlohmann::json::array({"selvane"}));
    // There is no plugin entry for `sql`, although the permission set grants five `sql` commands;
    // the two are configured apart from each other.
    EXPECT_FALSE(c.plugins.contains("sql"));
    EXPECT_NE(ctx.assets, nullptr);
}

TEST(Config, WindowIconIsThe32PixelPictureAsRgba) {
    const WindowIcon icon = with_env({}).icon;
    // The size checks are assertions because `pixel` indexes the buffer without a bounds check of
    // its own.
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    ASSERT_EQ(icon.rgba.size(), 32u * 32u * 4u);
    // The picture is stored row by row with four bytes to a pixel, so a pixel starts at (y * 32 +
    // x) * 4. Pixel (16, 16) starts at byte 2112 and (4, 16) at byte 2064, and alpha is the fourth
    // byte.
    auto pixel = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)) * 4;
        return std::vector<int>(icon.rgba.begin() + static_cast<long>(at),
                                icon.rgba.begin() + static_cast<long>(at) + 4);
    };
    // Only alpha is compared here, since the colour of a fully transparent pixel is never seen.
    EXPECT_EQ(pixel(0, 0)[3], 0) << "the rounded corner is transparent";
    EXPECT_EQ(pixel(16, 16), (std::vector<int>{255, 255, 255, 255})) << "the white cross in the middle";
    const std::vector<int> teal{0x0f, 0x76, 0x6e, 255}, ground = pixel(4, 16);
    // Each channel may be off by up to 3, so red, expected at 15, passes from 12 to 18. An exact
    // comparison would break on small rounding differences in the picture.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(ground[i], teal[i], 3) << "the teal ground, channel " << i;
}

TEST(Config, ShellOpenPatternAcceptsOnlyItsTargets) {
    // The compiled-in pattern is the one the shell family's own table checks:
    // its mail and telephone alternatives take real addresses.
    const std::string pattern = with_env({}).config.plugins.at("shell").at("open");
    // Tying the configured text to the constant means that the cases below speak for both.
    EXPECT_EQ(pattern, kShellOpenPattern);
    const std::regex re(pattern);
    struct Case {
        const char* target;
        bool ok;
    };
    const Case cases[] = {
        {"https://example.org/a?b=1", true}, {"http://x", true},  {"mailto:someone", true},
        {"tel:5551234", true},               {"C:\\Users\\a.pdf", true}, {"/home/a/file.pdf", true},
        {"mailto:a@b.com", true},            {"tel:+1 555 0100", true},
        {"mailto:team@example.org", true},
        {"file:///etc/passwd", false},       {"ftp://x.org/f", false}, {"mailto:", false},
        {"notes.txt", false},                {"javascript:alert(1)", false},
    };
    // `regex_match` needs the whole target to fit, where a search would accept a good link buried
    // in other text. Hence "mailto:" alone fails while "mailto:someone" passes: something has to
    // follow the colon.
    for (const auto& c : cases) EXPECT_EQ(std::regex_match(c.target, re), c.ok) << c.target;
}

TEST(Config, UpdaterTakesItsFeedAndKeyFromTheDeployment) {
    // `at` throws on a missing key, so an absent entry fails the test at this line and not at a
    // later comparison with null.
    const auto updater = with_env({}).config.plugins.at("updater");
    EXPECT_EQ(updater.at("endpoints"), nlohmann::json::array({"http://127.0.0.1:54321/updates/latest.json"}));
    EXPECT_EQ(updater.at("windows").at("installMode"), "passive");
    const std::string key = updater.at("pubkey");
    // 152 base64 characters decode to at most 152 / 4 * 3 = 114 bytes, so the buffer below, sized
    // by the encoded length, has room to spare.
    ASSERT_EQ(key.size(), 152u);
    // `sodium_init` answers 0 the first time and 1 when the library is already set up; only a
    // negative value is a failure.
    ASSERT_GE(sodium_init(), 0);
    std::string decoded(key.size(), '\0');
    size_t len = 0;
    // No ignore list and no end pointer are given, so the decoder accepts the key only if every
    // character belongs to the base64 text. A stray space or line break inside it would make the
    // call fail.
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), key.c_str(),
                                key.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    // The unused tail of the buffer is cut off, so that the checks below see the decoded text
    // alone.
    decoded.resize(len);
    EXPECT_EQ(decoded.rfind("untrusted comment: minisign public key", 0), 0u);
    // Two line ends: one closes the comment line, the other closes the key line.
    EXPECT_EQ(std::count(decoded.begin(), decoded.end(), '\n'), 2);

    // Both settings replace their defaults as given. The key here is four characters long, so
    // building the context does not insist on a full-length key.
    const auto other = with_env({{"SELVANE_UPDATE_URL", "https://updates.example.org/updates/latest.json"},
                                 {"SELVANE_UPDATE_PUBKEY", "QUJD"}})
                           .config.plugins.at("updater");
    EXPECT_EQ(other.at("endpoints")[0], "https://updates.example.org/updates/latest.json");
    EXPECT_EQ(other.at("pubkey"), "QUJD");
}

TEST(Config, DeploymentSettingsHaveLocalDefaultsAndEnvironmentOverrides) {
    const AppContext local = with_env({});
    EXPECT_EQ(local.deployment.cloud_url, "http://127.0.0.1:54321");
    EXPECT_EQ(local.deployment.anthropic_base_url, "https://api.anthropic.com");
    EXPECT_EQ(local.deployment.anon_key, "");
    EXPECT_EQ(local.capability.http_allow, std::vector<std::string>{"http://127.0.0.1:54321/*"});

    const AppContext hosted = with_env({{"SELVANE_CLOUD_URL", "https://abcd.cloud.example.co/"},
                                        {"SELVANE_SITE_URL", "https://selvane.example.org"},
                                        {"SELVANE_ANTHROPIC_BASE_URL", "http://127.0.0.1:9911"},
                                        {"SELVANE_CLOUD_ANON_KEY", "eyJhbGciOiJIUzI1NiJ9.e30.sig"}});
    EXPECT_EQ(hosted.deployment.cloud_url, "https://abcd.cloud.example.co");
    EXPECT_EQ(hosted.deployment.anon_key, "eyJhbGciOiJIUzI1NiJ9.e30.sig");
    EXPECT_EQ(hosted.capability.http_allow, std::vector<std::string>{"https://abcd.cloud.example.co/*"});
    EXPECT_EQ(hosted.deployment.site_url, "https://selvane.example.org");
    EXPECT_EQ(hosted.deployment.anthropic_base_url, "http://127.0.0.1:9911");

    // The research services are keyed by setting name and have defaults of their own, so an empty
    // environment still yields the full map.
    EXPECT_EQ(local.deployment.research_services.size(), 11u);
    EXPECT_EQ(local.deployment.research_services.at("faviconUrl"), "https://www.google.com");
    EXPECT_EQ(local.deployment.research_services.at("eutilsUrl"), "https://eutils.ncbi.nlm.nih.gov");
    EXPECT_EQ(local.deployment.research_services.at("youtubeEmbedUrl"), "https://www.youtube-nocookie.com");
    // One service is redirected by its own variable, and its trailing slash goes too, as with the
    // cloud address.
    const AppContext fixture = with_env({{"SELVANE_CROSSREF_URL", "http://127.0.0.1:40123/"}});
    EXPECT_EQ(fixture.deployment.research_services.at("crossrefUrl"), "http://127.0.0.1:40123");
    // An address without a scheme is refused for a service as well.
    EXPECT_THROW(with_env({{"SELVANE_EUTILS_URL", "eutils.example.org"}}), std::runtime_error);

    // The four values fail for different reasons: a scheme other than HTTP, no scheme, no host,
    // and a user name before the host. Each throws while the context is built, so a mistyped
    // setting does not quietly fall back to the local default.
    for (const char* bad : {"ftp://x.org", "127.0.0.1:54321", "https://", "https://user@host.org"}) {
        EXPECT_THROW(with_env({{"SELVANE_CLOUD_URL", bad}}), std::runtime_error) << bad;
    }
}

TEST(PermissionSet, GrantsTheResolvedCommandKeys) {
    const WindowCapability cap = with_env({}).capability;
    EXPECT_EQ(cap.windows, (std::vector<std::string>{"main", "yt_*"}));
    // The 129 keys of the page's families, and the vault's device-secret command.
    EXPECT_EQ(cap.allowed.size(), 130u);
    std::map<std::string, int> per_family;
    // Keys read "plugin:family|command". The prefix takes 7 characters, so in "plugin:fs|stat" the
    // bar is at 9 and the family is the 9 - 7 = 2 characters from position 7. The map starts a new
    // family at zero.
    for (const auto& key : cap.allowed) per_family[key.substr(7, key.find('|') - 7)]++;
    const std::map<std::string, int> want = {
        {"app", 7},    {"deep-link", 1}, {"dialog", 3},  {"event", 4},   {"fs", 16},      {"http", 5},
        {"image", 6},  {"menu", 22},     {"path", 8},    {"process", 1}, {"resources", 1}, {"shell", 1},
        {"secret", 1}, {"sql", 5},    {"tray", 11},     {"updater", 4}, {"webview", 6}, {"window", 28}};
    // The counts add up to the 130 checked above. Comparing them by family first makes a failure
    // easier to place than a difference between two long sets.
    EXPECT_EQ(per_family, want);
    // And by name: the page and the later families call these exact keys.
    const std::pair<const char*, const char*> grants[] = {
        {"app", "bundle_type identifier name register_listener remove_listener shell_version version"},
        {"deep-link", "get_current"},
        {"dialog", "message open save"},
        {"event", "emit emit_to listen unlisten"},
        {"fs",
         "copy_file exists mkdir open read_dir read_file read_text_file read_text_file_lines "
         "read_text_file_lines_next remove stat write write_file write_text_file scope-app-index "
         "scope-app-recursive"},
        {"http", "fetch fetch_cancel fetch_cancel_body fetch_read_body fetch_send"},
        {"image", "encode_png from_bytes from_path new rgba size"},
        {"menu",
         "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
         "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
         "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
        {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
        {"process", "restart"},
        {"resources", "close"},
        {"shell", "open"},
        {"secret", "get_or_create"},
        {"sql", "close execute execute_all load select"},
        {"tray",
         "get_by_id new remove_by_id set_icon set_icon_as_template set_menu set_show_menu_on_left_click "
         "set_temp_dir_path set_title set_tooltip set_visible"},
        {"updater", "check download download_and_install install"},
        {"webview", "create_webview_window get_all_webviews internal_toggle_devtools print_to_pdf webview_position webview_size"},
        {"window",
         "available_monitors create current_monitor cursor_position destroy get_all_windows inner_position "
         "inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled is_focused "
         "is_fullscreen is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible "
         "monitor_from_point outer_position outer_size primary_monitor scale_factor theme title"},
    };
    std::set<std::string> named;
    for (const auto& [family, commands] : grants) {
        // The command lists are split at white space. Adjacent string literals are joined without
        // a separator, so a list that runs over several lines needs a space before each closing
        // quote, or two commands would merge into one name.
        std::istringstream words(commands);
        for (std::string c; words >> c;) named.insert("plugin:" + std::string(family) + "|" + c);
    }
    // Set equality works in both directions: a command that is missing fails, and so does one
    // granted beyond the list. Adding a command therefore means changing the list, its family's
    // count and the total together.
    EXPECT_EQ(cap.allowed, named);
    for (const char* key : {"plugin:process|restart", "plugin:webview|create_webview_window", "plugin:window|destroy",
                            "plugin:fs|scope-app-index", "plugin:sql|execute", "plugin:dialog|message"})
        EXPECT_TRUE(cap.allowed.count(key)) << key;
    // The equality above already rules these out; naming them makes the failure message point at
    // the command.
    for (const char* key : {"plugin:process|exit", "plugin:dialog|confirm", "plugin:dialog|ask", "plugin:fs|rename"})
        EXPECT_FALSE(cap.allowed.count(key)) << key;
    EXPECT_EQ(cap.fs_allow, (std::vector<std::string>{"$APPLOCALDATA", "$APPLOCALDATA/**", "$HOME", "$HOME/**",
                                                       "$DESKTOP", "$DESKTOP/**", "$DOWNLOAD", "$DOWNLOAD/**",
                                                       "$DOCUMENT", "$DOCUMENT/**"}));
    // Nothing is taken back out of the grants above.
    EXPECT_TRUE(cap.fs_deny.empty());
}
