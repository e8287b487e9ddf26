// The window options the page sends (webview|create_webview_window and
// window|create), checked and turned into a WindowSpec.
#pragma once

#include <string>

#include "bridge/window_runtime.hpp"

namespace selvane {

// options: {label, url, title, width, height, resizable, center}; a missing
// option takes the default of WindowSpec, the url "index.html".
result<WindowSpec> window_spec_from(const json& options, const std::string& command);
// Makes the window unless its label is taken. Main thread only.
result<void> open_window(WindowRuntime& windows, const WindowSpec& spec);

}  // namespace selvane
