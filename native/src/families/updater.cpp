#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_updater_family() { return std::make_unique<EmptyFamily>("updater"); }

}  // namespace selvane
