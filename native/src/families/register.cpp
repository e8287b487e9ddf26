/*
 * Calls each family's factory and hands the result to the router, one list through
 * register_core_family and the other through register_family. A family left out of both lists is
 * not registered here.
 */
#include "bridge/router.hpp"
#include "families/families.hpp"

namespace selvane {

void register_all_families(Router& router) {
    for (auto make : {make_path_family, make_event_family, make_window_family, make_webview_family,
                      make_app_family, make_resources_family, make_image_family, make_menu_family})
        router.register_core_family(make());
    for (auto make :
         {make_sql_family, make_http_family, make_fs_family, make_dialog_family, make_shell_family,
          make_deep_link_family, make_updater_family, make_process_family, make_secret_family})
        router.register_family(make());
}

}  // namespace selvane
