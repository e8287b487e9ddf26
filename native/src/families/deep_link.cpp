#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_deep_link_family() { return std::make_unique<EmptyFamily>("deep-link"); }

}  // namespace selvane
