// WebKitGTK quirks of the versions this shell runs on, each with why and when
// it can go.
#pragma once

#include <cstdlib>

namespace selvane::shell {

// Under Xvfb (tests, CI, machines without a GPU) the DMA-BUF renderer of
// WebKitGTK >= 2.42 cannot allocate buffers and the page stays blank
// (https://bugs.webkit.org/show_bug.cgi?id=261874). Without a usable GPU
// the shared-memory path is what WebKit falls back to anyway, so switch the
// DMA-BUF renderer off unless the user decided otherwise. Remove once the
// lowest supported WebKitGTK falls back by itself.
inline void apply_renderer_workarounds() {
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace selvane::shell
