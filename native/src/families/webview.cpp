#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_webview_family() { return std::make_unique<EmptyFamily>("webview"); }

}  // namespace selvane
