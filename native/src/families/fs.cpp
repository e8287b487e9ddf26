#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_fs_family() { return std::make_unique<EmptyFamily>("fs"); }

}  // namespace selvane
