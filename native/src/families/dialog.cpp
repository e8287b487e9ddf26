#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_dialog_family() { return std::make_unique<EmptyFamily>("dialog"); }

}  // namespace selvane
