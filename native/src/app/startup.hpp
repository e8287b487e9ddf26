// The display-free steps of process start-up, shared by the desktop shell and
// tested without a window: family registration in its fixed order, the
// application command table, and the context built on a thread of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/context.hpp"
#include "bridge/router.hpp"

namespace selvane {

// The application families in registration (and initialisation) order: the
// eight the page's platform layer uses, then the vault's device secrets.
inline constexpr const char* kAppFamilyOrder[] = {"sql",       "http",    "fs",      "dialog", "shell",
                                                  "deep-link", "updater", "process", "secret"};
// The shell's core families, initialised before them.
inline constexpr const char* kCoreFamilyOrder[] = {"path", "event",     "window", "webview",
                                                   "app",  "resources", "image",  "menu"};

// Wraps each family as it is registered (the start-up test switch uses it).
using FamilyWrap = std::function<FamilyPtr(FamilyPtr)>;

void register_core_families(Router& router, const FamilyWrap& wrap = {});
void register_app_families(Router& router, const FamilyWrap& wrap = {});
// Binds the application command table (call_claude) in place of the default handler.
void register_app_commands(Router& router);

// Test only: with SELVANE_TEST_FAIL_FAMILY=<name> in the environment, the
// family of that name fails to initialise, and every family logs
// "[startup] initialising family <name>" as it starts, so a test can see that
// start-up stops at the first failure. Returns an empty wrap otherwise.
FamilyWrap test_fail_family_wrap();

// Runs `build` on a thread with an 8 MiB stack and waits for it. A thread that
// cannot be made, or a build that throws, gives the start-up failure text.
inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;
result<std::unique_ptr<AppContext>> build_context_on_thread(std::function<AppContext()> build);

}  // namespace selvane
