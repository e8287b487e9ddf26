// The configuration the bridge host runs with: the desktop app's own
// compiled-in context (identity, family settings, window permission set, and
// the deployment settings of the environment), built by the same
// build_app_context, minus what only a window needs.
#pragma once

#include "app/context.hpp"

namespace selvane::host {

// Throws std::runtime_error with a sentence when a deployment setting is
// malformed, as build_app_context does.
AppContext make_host_context();

}  // namespace selvane::host
