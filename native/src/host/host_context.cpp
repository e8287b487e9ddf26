#include "host/host_context.hpp"

#include "app/build_context.hpp"

namespace selvane::host {

AppContext make_host_context() {
    AppContext ctx = build_app_context();
    // The host shows nothing: it serves no pages and has no window to put an icon on.
    ctx.assets = nullptr;
    ctx.icon = {};
    return ctx;
}

}  // namespace selvane::host
