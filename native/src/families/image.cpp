#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_image_family() { return std::make_unique<EmptyFamily>("image"); }

}  // namespace selvane
