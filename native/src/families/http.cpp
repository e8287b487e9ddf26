#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_http_family() { return std::make_unique<EmptyFamily>("http"); }

}  // namespace selvane
