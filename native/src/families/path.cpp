#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_path_family() { return std::make_unique<EmptyFamily>("path"); }

}  // namespace selvane
