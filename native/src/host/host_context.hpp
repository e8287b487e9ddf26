// The configuration the bridge host runs with: the app's identity, family
// settings and window permission set, with deployment settings from the
// environment as in the desktop app.
#pragma once

#include "app/context.hpp"

namespace selvane::host {

AppContext make_host_context();

}  // namespace selvane::host
