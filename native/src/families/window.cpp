#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_window_family() { return std::make_unique<EmptyFamily>("window"); }

}  // namespace selvane
