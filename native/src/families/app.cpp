#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_app_family() { return std::make_unique<EmptyFamily>("app"); }

}  // namespace selvane
